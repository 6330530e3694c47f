/*
 * Turns an image into the bytes of a PNG file. With libdeflate the image is first brought to a
 * 32-bit format, then its rows are unpacked to RGB or RGBA, filtered into one large buffer,
 * compressed and wrapped in chunks. Compression runs either over the whole buffer or over bands of
 * rows on several threads, each thread writing only its own part of the buffer. If any band fails,
 * the whole image is encoded again as a single stream. Without libdeflate the work is left to
 * QImage::save.
 */
#include "platform/png_encoder.h"

#include <QBuffer>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#ifdef KESTRUM_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "platform/deflate_splice.h"

namespace kestrum::platform {

namespace {

#ifdef KESTRUM_HAVE_LIBDEFLATE

uint32_t crc32Of(const char* data, size_t size)
{
    return libdeflate_crc32(0, data, size);
}

void putBigEndian(QByteArray& out, uint32_t v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

// The length field counts the data alone, while the CRC covers the type and the data. That is why
// start is taken after the length has been written.
void putChunk(QByteArray& out, const char type[4], const uint8_t* data, size_t size)
{
    putBigEndian(out, static_cast<uint32_t>(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    if (size)
        out.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const uint32_t crc = crc32Of(out.constData() + start, static_cast<size_t>(out.size() - start));
    putBigEndian(out, crc);
}

// Predicts a byte from its left (a), upper (b) and upper-left (c) neighbours by taking the one
// nearest to a + b - c. Ties must go to a, then b, then c, or decoders would rebuild other bytes.
// For a = 10, b = 20, c = 10 the distances are 10, 0 and 10, so b is taken.
inline int paeth(int a, int b, int c)
{
    // |p - a|, |p - b|, |p - c| for p = a + b - c, without branches.
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// Converts one row of 32-bit pixels to RGB or RGBA bytes.
void unpackRow(const QImage& image, int y, bool alpha, uint8_t* out)
{
    // Pixels are read as whole 0xAARRGGBB integers, so the shifts give the same byte order on any
    // endianness.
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

// The values are the type bytes PNG puts in front of each row, and also the indexes into the sums
// of chooseFilter.
enum Filter : uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Writes each byte as its difference from a prediction, modulo 256, which the decoder adds back.
// Bpp is the distance to the same channel of the pixel on the left. The predictions use unfiltered
// bytes, so out must not overlap row or prior.
template <int Bpp>
void applyFilter(Filter filter, const uint8_t* row, const uint8_t* prior, size_t length, uint8_t* out)
{
    switch (filter) {
    case None:
        std::memcpy(out, row, length);
        return;
    case Sub:
        // The first pixel has no left neighbour; PNG counts it as zero, so the bytes stay as they
        // are.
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
        // The sum is formed as int and cannot wrap: 200 and 100 average to 150.
        for (size_t i = Bpp; i < length; ++i)
            out[i] = uint8_t(row[i] - ((row[i - Bpp] + prior[i]) >> 1));
        return;
    case Paeth:
        // With a and c zero the Paeth prediction is always b, so the first pixel needs only the
        // byte above.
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
    // A difference of 250 stands for -6 and counts as 6, so small steps down weigh as little as
    // small steps up.
    const auto mag = [](int v) { return std::abs(int(int8_t(uint8_t(v)))); };
    uint64_t sums[5] = {};
    // Starts at the second pixel so that i - Bpp stays inside the row. An image one pixel wide is
    // never sampled, and its sums stay zero.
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
    // Only a strictly smaller sum wins, so ties go to the lower filter number and an all-zero row
    // keeps None.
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
    // out needs length + 1 bytes: the filter type comes first, then the row.
    out[0] = filter;
    applyFilter<Bpp>(filter, row, prior, length, out + 1);
}

// Rows [first, last) filtered into their place in `filtered` (each row
// prefixed with its filter byte); the row above `first` is the prior row.
void filterRows(const QImage& image, bool alpha, int first, int last, bool adaptive, uint8_t* filtered)
{
    const size_t bpp = alpha ? 4 : 3;
    const size_t rowBytes = size_t(image.width()) * bpp;
    const size_t stride = rowBytes + 1;
    // The row above the first of the image counts as zeros.
    std::vector<uint8_t> rows[2] = {std::vector<uint8_t>(rowBytes, 0), std::vector<uint8_t>(rowBytes, 0)};
    // Row y is unpacked into rows[(y + 1) & 1] and read as prior from there one step later. With
    // first = 5, row 4 goes into rows[1], which is where y = 5 looks for its prior row.
    if (first > 0)
        unpackRow(image, first - 1, alpha, rows[first & 1].data());
    for (int y = first; y < last; ++y) {
        std::vector<uint8_t>& current = rows[(y + 1) & 1];
        const std::vector<uint8_t>& prior = rows[y & 1];
        unpackRow(image, y, alpha, current.data());
        // Placed by the row's number in the image, not in the band, so bands can share the buffer
        // without overlapping.
        uint8_t* out = filtered + stride * size_t(y);
        if (alpha)
            filterRow<4>(current.data(), prior.data(), rowBytes, adaptive, out);
        else
            filterRow<3>(current.data(), prior.data(), rowBytes, adaptive, out);
    }
}

QByteArray pngFile(int width, int height, bool alpha, const uint8_t* zlib, size_t size)
{
    QByteArray out;
    // Signature (8), IHDR (25), and the framing of one IDAT (12) and IEND (12) add 57 bytes, so 64
    // avoids a reallocation unless the stream is split.
    out.reserve(static_cast<qsizetype>(size + 64));
    out.append("\x89PNG\r\n\x1a\n", 8);
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    // Width and height in big-endian order, then 8 bits per channel, colour type 6 (RGBA) or 2
    // (RGB), and zeros for the standard compression, the standard filter set and no interlacing.
    const uint8_t header[13] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                                uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h),
                                8, uint8_t(alpha ? 6 : 2), 0, 0, 0};
    putChunk(out, "IHDR", header, sizeof header);
    // Chunks hold at most 2^31 - 1 bytes; split the stream where needed.
    constexpr size_t kMaxChunk = size_t(1) << 30;
    for (size_t offset = 0; offset < size; offset += kMaxChunk)
        putChunk(out, "IDAT", zlib + offset, std::min(kMaxChunk, size - offset));
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// Filters and compresses all rows on the calling thread; it is also the fallback for
// encodeInBands. The result is empty if the compressor cannot be made or yields nothing.
QByteArray encodeWithLibdeflate(const QImage& image, bool alpha, const PngOptions& options)
{
    const size_t stride = size_t(image.width()) * (alpha ? 4 : 3) + 1;
    std::vector<uint8_t> filtered(stride * size_t(image.height()));
    filterRows(image, alpha, 0, image.height(), options.adaptiveFilters, filtered.data());

    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(std::clamp(options.compressionLevel, 1, 12)));
    if (!compressor)
        return {};
    // The bound is the worst case for this input size, so the output always has room.
    std::vector<uint8_t> compressed(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
    const size_t size = libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(),
                                                 compressed.data(), compressed.size());
    if (size == 0)
        return {};
    return pngFile(image.width(), image.height(), alpha, compressed.data(), size);
}

// One band of rows, compressed on its own: no band refers back into another,
// so all of them are made at the same time and then joined into one stream.
struct Band {
    int first = 0, last = 0;
    std::vector<uint8_t> deflated;
    bool ok = false;
};

// Runs on several threads at once: it only reads the image and writes nothing but its own rows of
// filtered and its own band. The output is raw deflate, since the zlib header and checksum may
// appear only once in the joined stream.
void compressBand(const QImage& image, bool alpha, const PngOptions& options, bool final, uint8_t* filtered,
                  Band& band)
{
    filterRows(image, alpha, band.first, band.last, options.adaptiveFilters, filtered);
    const size_t stride = size_t(image.width()) * (alpha ? 4 : 3) + 1;
    const uint8_t* in = filtered + stride * size_t(band.first);
    const size_t inSize = stride * size_t(band.last - band.first);
    // A libdeflate compressor must not be used by two threads at a time, so each band has its own.
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(std::clamp(options.compressionLevel, 1, 12)));
    // ok stays false, which sends encodeInBands to the single-stream fallback.
    if (!compressor)
        return;
    band.deflated.resize(libdeflate_deflate_compress_bound(compressor.get(), inSize));
    const size_t size =
        libdeflate_deflate_compress(compressor.get(), in, inSize, band.deflated.data(), band.deflated.size());
    band.deflated.resize(size);
    // Every band but the last is followed by the next one.
    band.ok = size > 0 && (final || makeJoinable(band.deflated));
}

QByteArray encodeInBands(const QImage& image, bool alpha, const PngOptions& options)
{
    const int height = image.height();
    const int wanted = options.bands > 0 ? options.bands : QThread::idealThreadCount();
    // Bands under 64 rows lose more to the missing context than they gain.
    const int count = std::clamp(std::min(wanted, height / 64), 1, 16);
    // 1080 rows on 8 cores give min(8, 16) = 8 bands; 100 rows give 1 and take the simple path.
    if (count == 1)
        return encodeWithLibdeflate(image, alpha, options);
    const size_t stride = size_t(image.width()) * (alpha ? 4 : 3) + 1;
    std::vector<uint8_t> filtered(stride * size_t(height));

    // Sized before any thread starts and not resized later, so the references held by the workers
    // stay valid.
    std::vector<Band> bands(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Each band ends where the next begins: 1000 rows in 3 bands split at 333 and 666. The
        // 64-bit product cannot overflow.
        bands[size_t(i)].first = int(int64_t(height) * i / count);
        bands[size_t(i)].last = int(int64_t(height) * (i + 1) / count);
    }
    {
        // The calling thread takes the last band itself.
        std::vector<std::jthread> workers;
        // The jthreads join when workers goes out of scope at the end of this block, so bands and
        // filtered are complete before they are read below.
        for (int i = 0; i + 1 < count; ++i)
            workers.emplace_back(
                [&, i] { compressBand(image, alpha, options, false, filtered.data(), bands[size_t(i)]); });
        compressBand(image, alpha, options, true, filtered.data(), bands.back());
    }

    // Two bytes of zlib header and four of checksum surround the bands.
    size_t total = 2 + 4;
    for (const Band& band : bands) {
        if (!band.ok)
            return encodeWithLibdeflate(image, alpha, options);  // cannot happen with a sound compressor
        total += band.deflated.size();
    }
    std::vector<uint8_t> zlib;
    zlib.reserve(total);
    // zlib header: deflate with a 32 KiB window, no dictionary.
    zlib.push_back(0x78);
    // The two header bytes read as one big-endian number must be a multiple of 31: 0x785e is
    // 30814, or 31 × 994.
    zlib.push_back(0x5e);
    for (const Band& band : bands)
        zlib.insert(zlib.end(), band.deflated.begin(), band.deflated.end());
    // The checksum covers the uncompressed data, filter bytes included, and is stored big-endian.
    // It runs over the shared buffer because the bands carry none of their own.
    const uint32_t adler = libdeflate_adler32(1, filtered.data(), filtered.size());
    for (int shift : {24, 16, 8, 0})
        zlib.push_back(uint8_t(adler >> shift));
    return pngFile(image.width(), image.height(), alpha, zlib.data(), zlib.size());
}

#endif

}  // namespace

QByteArray encodePng(const QImage& source, const PngOptions& options)
{
    if (source.isNull())
        return {};
#ifdef KESTRUM_HAVE_LIBDEFLATE
    const bool alpha = source.hasAlphaChannel();
    // unpackRow depends on this 32-bit layout. The conversion also turns premultiplied colours
    // into the straight alpha PNG stores.
    const QImage image = source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (options.wholeImage)
        return encodeWithLibdeflate(image, alpha, options);
    return encodeInBands(image, alpha, options);
#else
    const QImage& image = source;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // QImage takes a quality where lower means stronger compression: level 1 gives 100, level 5
    // gives 100 - 3 × 91 / 9 = 70, and level 12 gives 9.
    const int quality = 100 - std::clamp(options.compressionLevel * 9 / 12, 0, 9) * 91 / 9;
    if (!image.save(&buffer, "PNG", quality))
        return {};
    return bytes;
#endif
}

}  // namespace kestrum::platform
