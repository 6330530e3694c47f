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

int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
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

// Filters a row (PNG filter types 0-4) into out (filter byte first).
void filterRow(const uint8_t* row, const uint8_t* prior, size_t length, int bpp, bool adaptive, uint8_t* out,
               std::vector<uint8_t>& scratch)
{
    if (!adaptive) {
        out[0] = 2;  // Up
        for (size_t i = 0; i < length; ++i)
            out[1 + i] = uint8_t(row[i] - prior[i]);
        return;
    }
    scratch.resize(4 * length);
    uint8_t* sub = scratch.data();
    uint8_t* up = sub + length;
    uint8_t* avg = up + length;
    uint8_t* pae = avg + length;
    // Sums of the filtered bytes taken as signed values, the usual heuristic.
    uint64_t sNone = 0, sSub = 0, sUp = 0, sAvg = 0, sPae = 0;
    const auto mag = [](uint8_t v) { return v < 128 ? v : 256 - v; };
    for (size_t i = 0; i < length; ++i) {
        const int a = i >= size_t(bpp) ? row[i - bpp] : 0;
        const int b = prior[i];
        const int c = i >= size_t(bpp) ? prior[i - bpp] : 0;
        const uint8_t x = row[i];
        sub[i] = uint8_t(x - a);
        up[i] = uint8_t(x - b);
        avg[i] = uint8_t(x - ((a + b) >> 1));
        pae[i] = uint8_t(x - paeth(a, b, c));
        sNone += mag(x);
        sSub += mag(sub[i]);
        sUp += mag(up[i]);
        sAvg += mag(avg[i]);
        sPae += mag(pae[i]);
    }
    const uint8_t* best = row;
    uint8_t type = 0;
    uint64_t least = sNone;
    const std::pair<uint64_t, const uint8_t*> others[] = {{sSub, sub}, {sUp, up}, {sAvg, avg}, {sPae, pae}};
    for (uint8_t t = 0; t < 4; ++t) {
        if (others[t].first < least) {
            least = others[t].first;
            best = others[t].second;
            type = uint8_t(t + 1);
        }
    }
    out[0] = type;
    std::memcpy(out + 1, best, length);
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

QByteArray encodeWithLibdeflate(const QImage& source, const PngOptions& options)
{
    const bool alpha = source.hasAlphaChannel();
    const QImage image = source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int bpp = alpha ? 4 : 3;
    const size_t rowBytes = size_t(image.width()) * bpp;
    const size_t stride = rowBytes + 1;
    std::vector<uint8_t> filtered(stride * size_t(image.height()));
    // The row above the first counts as zeros.
    std::vector<uint8_t> rows[2] = {std::vector<uint8_t>(rowBytes, 0), std::vector<uint8_t>(rowBytes, 0)};
    std::vector<uint8_t> scratch;
    for (int y = 0; y < image.height(); ++y) {
        std::vector<uint8_t>& current = rows[(y + 1) & 1];
        const std::vector<uint8_t>& prior = rows[y & 1];
        unpackRow(image, y, alpha, current.data());
        filterRow(current.data(), prior.data(), rowBytes, bpp, options.adaptiveFilters,
                  filtered.data() + stride * size_t(y), scratch);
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
