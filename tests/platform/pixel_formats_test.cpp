#include "platform/wayland/pixel_formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kestrum::platform::wayland {
namespace {

// A buffer as the compositor would fill it: rows of little-endian 32-bit
// pixels, each row followed by `padding` bytes.
std::vector<uchar> buffer(const std::vector<std::vector<uint32_t>>& rows, int padding = 0)
{
    std::vector<uchar> bytes;
    for (const auto& row : rows) {
        for (uint32_t pixel : row) {
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(uchar(pixel >> shift));
        }
        bytes.insert(bytes.end(), size_t(padding), uchar(0xcd));
    }
    return bytes;
}

ShmLayout layoutOf(uint32_t format, const std::vector<std::vector<uint32_t>>& rows, int padding = 0)
{
    const int width = int(rows.front().size());
    return {format, width, int(rows.size()), width * 4 + padding};
}

TEST(PixelFormats, EachReadableFormatGivesTheSameColours)
{
    // Red, green, blue, a grey; in each format's own bit layout. The pad
    // bits of the X formats hold garbage, which must not show.
    const struct {
        uint32_t format;
        std::vector<uint32_t> pixels;
        QImage::Format expected;
    } cases[] = {
        {shm_format::XRGB8888, {0x00ff0000, 0x1200ff00, 0x340000ff, 0x00808080}, QImage::Format_RGB32},
        {shm_format::ARGB8888, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xff808080}, QImage::Format_ARGB32_Premultiplied},
        {shm_format::XBGR8888, {0x000000ff, 0x5600ff00, 0x00ff0000, 0x00808080}, QImage::Format_RGB32},
        {shm_format::ABGR8888, {0xff0000ff, 0xff00ff00, 0xffff0000, 0xff808080}, QImage::Format_ARGB32_Premultiplied},
        {shm_format::XRGB2101010, {0x3ff00000, 0x800ffc00, 0x000003ff, 0x20180602}, QImage::Format_RGB32},
        {shm_format::XBGR2101010, {0x000003ff, 0x400ffc00, 0x3ff00000, 0x20180602}, QImage::Format_RGB32},
        {shm_format::ARGB2101010, {0xfff00000, 0xc00ffc00, 0xc00003ff, 0xe0180602}, QImage::Format_ARGB32_Premultiplied},
        {shm_format::ABGR2101010, {0xc00003ff, 0xc00ffc00, 0xfff00000, 0xe0180602}, QImage::Format_ARGB32_Premultiplied},
    };
    const QRgb expected[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(128, 128, 128)};
    for (const auto& c : cases) {
        SCOPED_TRACE(shmFormatName(c.format).toStdString());
        const std::vector<std::vector<uint32_t>> rows = {c.pixels};
        const auto bytes = buffer(rows);
        const auto image = imageFromShm(bytes.data(), bytes.size(), layoutOf(c.format, rows), false, 0);
        ASSERT_TRUE(image) << image.error().message.toStdString();
        EXPECT_EQ(image->format(), c.expected);
        ASSERT_EQ(image->size(), QSize(4, 1));
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image->pixel(x, 0), expected[x]) << "pixel " << x << std::hex << " is " << image->pixel(x, 0);
    }
}

TEST(PixelFormats, RowsAreReadPastTheirPaddingAndFlippedWhenYInverted)
{
    const std::vector<std::vector<uint32_t>> rows = {{0x000001, 0x000002}, {0x000003, 0x000004}, {0x000005, 0x000006}};
    const auto bytes = buffer(rows, 8);
    const ShmLayout layout = layoutOf(shm_format::XRGB8888, rows, 8);
    for (const bool yInvert : {false, true}) {
        SCOPED_TRACE(yInvert ? "y inverted" : "upright");
        const auto image = imageFromShm(bytes.data(), bytes.size(), layout, yInvert, 0);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->size(), QSize(2, 3));
        for (int y = 0; y < 3; ++y) {
            const int sourceRow = yInvert ? 2 - y : y;
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(image->pixel(x, y), 0xff000000u | rows[size_t(sourceRow)][size_t(x)]) << x << "," << y;
        }
    }
}

// The shown picture, 3 wide and 2 high:   1 2 3
//                                          4 5 6
// and the buffer a compositor composes from it for each wl_output transform
// (turned counter-clockwise, after a flip about the vertical axis).
TEST(PixelFormats, OutputTransformsAreUndone)
{
    const std::vector<std::vector<uint32_t>> shown = {{1, 2, 3}, {4, 5, 6}};
    const struct {
        int transform;
        std::vector<std::vector<uint32_t>> buffer;
    } cases[] = {
        {0, {{1, 2, 3}, {4, 5, 6}}},
        {1, {{3, 6}, {2, 5}, {1, 4}}},  // 90° counter-clockwise
        {2, {{6, 5, 4}, {3, 2, 1}}},
        {3, {{4, 1}, {5, 2}, {6, 3}}},  // 270° counter-clockwise
        {4, {{3, 2, 1}, {6, 5, 4}}},  // flipped
        {5, {{1, 4}, {2, 5}, {3, 6}}},  // flipped, then 90°
        {6, {{4, 5, 6}, {1, 2, 3}}},  // flipped, then 180°
        {7, {{6, 3}, {5, 2}, {4, 1}}},  // flipped, then 270°
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transform);
        const auto bytes = buffer(c.buffer);
        const auto image = imageFromShm(bytes.data(), bytes.size(), layoutOf(shm_format::XRGB8888, c.buffer), false,
                                        c.transform);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->size(), QSize(3, 2));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(image->pixel(x, y) & 0xffffff, shown[size_t(y)][size_t(x)]) << x << "," << y;
        }
    }
}

TEST(PixelFormats, UnreadableFormatsAndShortBuffersFailWithTheReason)
{
    const std::vector<std::vector<uint32_t>> rows = {{1, 2}};
    const auto bytes = buffer(rows);
    const auto rgb565 = imageFromShm(bytes.data(), bytes.size(),
                                     layoutOf(shm_format::fourcc('R', 'G', '1', '6'), rows), false, 0);
    ASSERT_FALSE(rgb565);
    EXPECT_EQ(rgb565.error().message, QStringLiteral("Pixel format RG16 is not supported"));
    EXPECT_EQ(shmFormatName(0x00000007), QStringLiteral("0x00000007"));

    ShmLayout tooTall = layoutOf(shm_format::XRGB8888, rows);
    tooTall.height = 2;
    const auto shortBuffer = imageFromShm(bytes.data(), bytes.size(), tooTall, false, 0);
    ASSERT_FALSE(shortBuffer);
    EXPECT_TRUE(shortBuffer.error().message.contains(QStringLiteral("does not fit 8 bytes")))
        << shortBuffer.error().message.toStdString();
}

}  // namespace
}  // namespace kestrum::platform::wayland
