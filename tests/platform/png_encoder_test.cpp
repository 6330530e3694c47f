/*
 * Encodes generated pictures with encodePng under several option sets, has Qt decode the bytes and
 * expects the same pixels back. A helper draws each picture, and a single test runs every size and
 * format through every option set. Only losslessness, the PNG signature and the presence of an
 * alpha channel are checked; neither output size nor speed matters here.
 */
#include "platform/png_encoder.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace kestrum::platform;

namespace {

QImage sample(QSize size, QImage::Format format, bool translucent)
{
    // The seed is fixed, so a failing case fails again with the same pixels.
    QRandomGenerator random(3);
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Smooth areas and noise, so that every filter gets chosen somewhere.
            const uint32_t noise = random.generate();
            const int alpha = translucent ? int(noise >> 24) : 255;
            const QRgb smooth = qRgba(x * 255 / size.width(), y * 255 / size.height(), 128, alpha);
            // Cells 7 wide and 5 high take turns: at (0, 0) the sum is 0 and noise is drawn, at
            // (7, 0) it is 1 and the gradient is. Noise gives up its top byte so that both kinds
            // carry the alpha chosen above.
            image.setPixel(x, y, (x / 7 + y / 5) % 3 == 0 ? ((noise & 0xffffff) | (uint32_t(alpha) << 24)) : smooth);
        }
    }
    return image.convertToFormat(format);
}

}  // namespace

TEST(PngEncoder, DecodesToTheSamePixels)
{
    const struct {
        QSize size;
        QImage::Format format;
        bool translucent;
    } cases[] = {
        {{1, 1}, QImage::Format_RGB32, false},
        {{97, 61}, QImage::Format_RGB32, false},
        {{640, 400}, QImage::Format_RGB32, false},
        {{333, 257}, QImage::Format_ARGB32, true},
        {{64, 33}, QImage::Format_ARGB32_Premultiplied, true},
        {{50, 40}, QImage::Format_ARGB32, true},
        {{30, 20}, QImage::Format_RGB888, false},
    };
    for (const auto& c : cases) {
        const QImage image = sample(c.size, c.format, c.translucent);
        const PngOptions variants[] = {
            PngOptions{},
            PngOptions{.bands = 1},
            PngOptions{.bands = 5, .adaptiveFilters = false},
            PngOptions{.bands = 3, .compressionLevel = 1},
            PngOptions{.bands = 4, .compressionLevel = 12},
            PngOptions{.wholeImage = true, .compressionLevel = 1, .adaptiveFilters = false},
            PngOptions{.wholeImage = true, .compressionLevel = 12},
        };
        for (const PngOptions& options : variants) {
            const QByteArray png = encodePng(image, options);
            ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
            const QImage decoded = QImage::fromData(png, "PNG");
            ASSERT_FALSE(decoded.isNull()) << c.size.width();
            EXPECT_EQ(decoded.hasAlphaChannel(), c.translucent);
            // Premultiplied pixels lose precision on the way back to straight alpha, so both sides
            // go through the same straight format before they are compared.
            const QImage::Format straight = c.translucent ? QImage::Format_ARGB32 : QImage::Format_RGB32;
            EXPECT_EQ(decoded.convertToFormat(straight), image.convertToFormat(straight))
                << c.size.width() << "x" << c.size.height() << " bands " << options.bands << " whole "
                << options.wholeImage;
        }
    }
    EXPECT_TRUE(encodePng(QImage()).isEmpty());
}
