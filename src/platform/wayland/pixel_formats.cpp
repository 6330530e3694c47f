/*
 * Turns a shared-memory buffer from the compositor into a QImage of one of two formats, RGB32 or
 * premultiplied ARGB32. imageFromShm looks the format up in a table, checks the layout against the
 * bytes given, copies the rows, converts the pixels and undoes the output's transform last. The
 * picture owns its pixels, so it does not depend on the buffer afterwards.
 */
#include "platform/wayland/pixel_formats.h"

#include <cstring>

namespace kestrum::platform::wayland {

namespace {

struct FormatInfo {
    uint32_t format;
    const char* name;
    QImage::Format memory;  // how Qt names the same bytes
    bool alpha;
};

// Every entry takes four bytes a pixel, and the stride check and the row copy in imageFromShm rely
// on that. The names on the left list channels from a little-endian word's high bits, whereas Qt's
// RGBX8888 and RGBA8888 list bytes in memory order, hence the reversed letters.
constexpr FormatInfo kFormats[] = {
    {shm_format::XRGB8888, "XRGB8888", QImage::Format_RGB32, false},
    {shm_format::ARGB8888, "ARGB8888", QImage::Format_ARGB32_Premultiplied, true},
    {shm_format::XBGR8888, "XBGR8888", QImage::Format_RGBX8888, false},
    {shm_format::ABGR8888, "ABGR8888", QImage::Format_RGBA8888_Premultiplied, true},
    {shm_format::XRGB2101010, "XRGB2101010", QImage::Format_RGB30, false},
    {shm_format::ARGB2101010, "ARGB2101010", QImage::Format_A2RGB30_Premultiplied, true},
    {shm_format::XBGR2101010, "XBGR2101010", QImage::Format_BGR30, false},
    {shm_format::ABGR2101010, "ABGR2101010", QImage::Format_A2BGR30_Premultiplied, true},
};

const FormatInfo* infoOf(uint32_t format)
{
    for (const FormatInfo& info : kFormats) {
        if (info.format == format)
            return &info;
    }
    return nullptr;
}

// Works on 32-bit pixels with alpha in the top byte. The unused byte of an X format may hold
// anything, while Format_RGB32 expects 0xff there.
void forceOpaque(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xff000000u;
    }
}

}  // namespace

QString shmFormatName(uint32_t format)
{
    if (const FormatInfo* info = infoOf(format))
        return QLatin1String(info->name);
    // Codes above 1 are read as four characters, lowest byte first: 0x34324258 becomes "XB24".
    // Short codes are padded with spaces, hence the trimming, and a single unprintable byte makes
    // the whole code appear in hex.
    if (format > 1) {
        QString letters;
        for (int shift = 0; shift < 32; shift += 8) {
            const char c = char((format >> shift) & 0xff);
            if (c < 0x20 || c > 0x7e)
                return QStringLiteral("0x%1").arg(format, 8, 16, QLatin1Char('0'));
            letters += QLatin1Char(c);
        }
        return letters.trimmed();
    }
    return QStringLiteral("0x%1").arg(format, 8, 16, QLatin1Char('0'));
}

bool canReadShmFormat(uint32_t format)
{
    return infoOf(format) != nullptr;
}

Result<QImage> imageFromShm(const uchar* data, size_t size, const ShmLayout& layout, bool yInvert, int transform)
{
    const FormatInfo* info = infoOf(layout.format);
    if (!info)
        return Error{QStringLiteral("Pixel format %1 is not supported").arg(shmFormatName(layout.format))};
    // Checked before a byte is read. A stride may be longer than the row, as padding, but not
    // shorter: 1366 pixels need at least 5464 bytes.
    if (layout.width <= 0 || layout.height <= 0 || layout.stride < layout.width * 4 || !data
        || size < layout.byteSize())
        return Error{QStringLiteral("The compositor's buffer of %1x%2 pixels (%3 bytes a row) does not fit %4 bytes")
                         .arg(layout.width)
                         .arg(layout.height)
                         .arg(layout.stride)
                         .arg(size)};
    QImage copy(layout.width, layout.height, info->memory);
    if (copy.isNull())
        return Error{QStringLiteral("Not enough memory for a picture of %1x%2 pixels").arg(layout.width).arg(layout.height)};
    const size_t rowBytes = size_t(layout.width) * 4;
    for (int y = 0; y < layout.height; ++y) {
        // An inverted buffer starts with the bottom row, so at height 1080 row 0 is read from row
        // 1079. Rows are copied one by one because the buffer's stride can differ from the
        // image's.
        const uchar* source = data + size_t(yInvert ? layout.height - 1 - y : y) * size_t(layout.stride);
        std::memcpy(copy.scanLine(y), source, rowBytes);
    }
    // RGB32 only needs its top byte filled and premultiplied ARGB32 is already final; the other
    // formats are converted, which reduces 10-bit channels to 8.
    if (info->memory == QImage::Format_RGB32) {
        forceOpaque(copy);
    } else if (info->memory != QImage::Format_ARGB32_Premultiplied) {
        copy.convertTo(info->alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (!info->alpha)
            forceOpaque(copy);
    }
    if (transform != 0)
        return undoOutputTransform(copy, transform);
    return copy;
}

// Reads and writes rows as uint32_t, so the buffer must have 32-bit pixels; its format is kept.
QImage undoOutputTransform(const QImage& buffer, int transform)
{
    // Values 0 to 3 are quarter turns and 4 to 7 the same turns after a flip, so three bits
    // suffice.
    transform &= 7;
    if (transform == 0)
        return buffer;
    const bool flipped = transform >= 4;
    const int quarterTurns = transform % 4;  // counter-clockwise, applied after the flip
    const int w = buffer.width(), h = buffer.height();
    const bool sideways = quarterTurns % 2 == 1;
    // An odd number of quarter turns swaps the sides: a 1080x1920 buffer is shown as 1920x1080.
    QImage shown(sideways ? h : w, sideways ? w : h, buffer.format());
    const int sw = shown.width(), sh = shown.height();
    for (int y = 0; y < sh; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(shown.scanLine(y));
        for (int x = 0; x < sw; ++x) {
            // The shown picture was flipped about its vertical axis, then
            // turned counter-clockwise into the buffer: find where (x, y) went.
            int fx = flipped ? sw - 1 - x : x;
            int fy = y;
            int bx = fx, by = fy;
            // Going through the shown pixels and looking up their source writes each one exactly
            // once. With transform 1 and a shown size of 1920x1080, pixel (0, 0) comes from (0,
            // 1919) in the buffer and (1919, 0) from (0, 0); with transform 5 the flip comes
            // first, so (0, 0) comes from (0, 0).
            switch (quarterTurns) {
            case 1: bx = fy; by = sw - 1 - fx; break;  // 90° counter-clockwise
            case 2: bx = sw - 1 - fx; by = sh - 1 - fy; break;
            case 3: bx = sh - 1 - fy; by = fx; break;  // 270° counter-clockwise
            default: break;
            }
            out[x] = reinterpret_cast<const uint32_t*>(buffer.constScanLine(by))[bx];
        }
    }
    return shown;
}

}  // namespace kestrum::platform::wayland
