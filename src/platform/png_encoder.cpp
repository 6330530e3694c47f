#include "platform/png_encoder.h"

#include <QBuffer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#ifdef KESTRUM_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace kestrum::platform {

namespace {

#ifdef KESTRUM_HAVE_LIBDEFLATE

void putBigEndian(QByteArray& out, uint32_t v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

void putChunk(QByteArray& out, const char type[4], const uint8_t* data, size_t size)
{
    putBigEndian(out, static_cast<uint32_t>(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    if (size)
        out.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const uint32_t crc = libdeflate_crc32(0, out.constData() + start, static_cast<size_t>(out.size() - start));
    putBigEndian(out, crc);
}

inline int paeth(int a, int b, int c)
{
    // |p - a|, |p - b|, |p - c| for p = a + b - c, without branches.
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// Converts one row of 32-bit pixels to RGB or RGBA bytes.
void unpackRow(const QImage& image, int y, bool alpha, uint8_t* out)
{
    const auto* in = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    const int w = image.width();
    if (alpha) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = in[x];
            *out++ = uint8_t(p >> 16);
            *out++ = uint8_t(p >> 8);
            *out++ = uint8_t(p);
            *out++ = uint8_t(p >> 24);
        }
    } else {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = in[x];
            *out++ = uint8_t(p >> 16);
            *out++ = uint8_t(p >> 8);
            *out++ = uint8_t(p);
        }
    }
}

enum Filter : uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

template <int Bpp>
void applyFilter(Filter filter, const uint8_t* row, const uint8_t* prior, size_t length, uint8_t* out)
{
    switch (filter) {
    case None:
        std::memcpy(out, row, length);
        return;
    case Sub:
        for (size_t i = 0; i < Bpp && i < length; ++i)
            out[i] = row[i];
        for (size_t i = Bpp; i < length; ++i)
            out[i] = uint8_t(row[i] - row[i - Bpp]);
        return;
    case Up:
        for (size_t i = 0; i < length; ++i)
            out[i] = uint8_t(row[i] - prior[i]);
        return;
    case Average:
        for (size_t i = 0; i < Bpp && i < length; ++i)
            out[i] = uint8_t(row[i] - (prior[i] >> 1));
        for (size_t i = Bpp; i < length; ++i)
            out[i] = uint8_t(row[i] - ((row[i - Bpp] + prior[i]) >> 1));
        return;
    case Paeth:
        for (size_t i = 0; i < Bpp && i < length; ++i)
            out[i] = uint8_t(row[i] - prior[i]);
        for (size_t i = Bpp; i < length; ++i)
            out[i] = uint8_t(row[i] - paeth(row[i - Bpp], prior[i], prior[i - Bpp]));
        return;
    }
}

// The filter whose output has the smallest sum of magnitudes (bytes taken as
// signed), estimated on every fourth pixel: nearly always the same choice as
// the full sum, at a fraction of the work.
template <int Bpp>
Filter chooseFilter(const uint8_t* row, const uint8_t* prior, size_t length)
{
    const auto mag = [](int v) { return std::abs(int(int8_t(uint8_t(v)))); };
    uint64_t sums[5] = {};
    for (size_t px = Bpp; px + Bpp <= length; px += 4 * Bpp) {
        for (int k = 0; k < Bpp; ++k) {
            const size_t i = px + size_t(k);
            const int x = row[i], a = row[i - Bpp], b = prior[i], c = prior[i - Bpp];
            sums[None] += mag(x);
            sums[Sub] += mag(x - a);
            sums[Up] += mag(x - b);
            sums[Average] += mag(x - ((a + b) >> 1));
            sums[Paeth] += mag(x - paeth(a, b, c));
        }
    }
    Filter best = None;
    for (uint8_t f = Sub; f <= Paeth; ++f) {
        if (sums[f] < sums[best])
            best = Filter(f);
    }
    return best;
}

template <int Bpp>
void filterRow(const uint8_t* row, const uint8_t* prior, size_t length, bool adaptive, uint8_t* out)
{
    const Filter filter = adaptive ? chooseFilter<Bpp>(row, prior, length) : Up;
    out[0] = filter;
    applyFilter<Bpp>(filter, row, prior, length, out + 1);
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

QByteArray encodeWithLibdeflate(const QImage& source, const PngOptions& options)
{
    const bool alpha = source.hasAlphaChannel();
    const QImage image = source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const size_t bpp = alpha ? 4 : 3;
    const size_t rowBytes = size_t(image.width()) * bpp;
    const size_t stride = rowBytes + 1;
    std::vector<uint8_t> filtered(stride * size_t(image.height()));
    // The row above the first counts as zeros.
    std::vector<uint8_t> rows[2] = {std::vector<uint8_t>(rowBytes, 0), std::vector<uint8_t>(rowBytes, 0)};
    for (int y = 0; y < image.height(); ++y) {
        std::vector<uint8_t>& current = rows[(y + 1) & 1];
        const std::vector<uint8_t>& prior = rows[y & 1];
        unpackRow(image, y, alpha, current.data());
        uint8_t* out = filtered.data() + stride * size_t(y);
        if (alpha)
            filterRow<4>(current.data(), prior.data(), rowBytes, options.adaptiveFilters, out);
        else
            filterRow<3>(current.data(), prior.data(), rowBytes, options.adaptiveFilters, out);
    }

    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(std::clamp(options.compressionLevel, 1, 12)));
    if (!compressor)
        return {};
    std::vector<uint8_t> compressed(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
    const size_t size = libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(),
                                                 compressed.data(), compressed.size());
    if (size == 0)
        return {};

    QByteArray out;
    out.reserve(static_cast<qsizetype>(size + 64));
    out.append("\x89PNG\r\n\x1a\n", 8);
    uint8_t header[13];
    const uint32_t w = static_cast<uint32_t>(image.width()), h = static_cast<uint32_t>(image.height());
    const uint8_t ihdr[13] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                              uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h),
                              8, uint8_t(alpha ? 6 : 2), 0, 0, 0};
    std::memcpy(header, ihdr, sizeof header);
    putChunk(out, "IHDR", header, sizeof header);
    // Chunks hold at most 2^31 - 1 bytes; split the stream where needed.
    constexpr size_t kMaxChunk = size_t(1) << 30;
    for (size_t offset = 0; offset < size; offset += kMaxChunk)
        putChunk(out, "IDAT", compressed.data() + offset, std::min(kMaxChunk, size - offset));
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

#endif

}  // namespace

QByteArray encodePng(const QImage& image, const PngOptions& options)
{
    if (image.isNull())
        return {};
#ifdef KESTRUM_HAVE_LIBDEFLATE
    return encodeWithLibdeflate(image, options);
#else
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const int quality = 100 - std::clamp(options.compressionLevel * 9 / 12, 0, 9) * 91 / 9;
    if (!image.save(&buffer, "PNG", quality))
        return {};
    return bytes;
#endif
}

}  // namespace kestrum::platform
