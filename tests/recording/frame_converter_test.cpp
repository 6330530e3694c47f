// The BGRA to YUV 4:2:0 conversion of the recording's frames: each chroma
// sample stands for the 2x2 pixels it covers (their average), as the BT.601
// limited range the stream signals.
#include "host/capture/recording/frame_converter.h"

#include <QColor>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

using namespace kestrum;

namespace {

// The seed is fixed by the caller, so a size and seed give the same picture on each run; the top
// byte is forced to 0xff to keep the pixels opaque.
QImage noise(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = 0xff000000u | random.generate();
    }
    return image;
}

// Whether both frames hold the same picture, plane by plane.
::testing::AssertionResult samePicture(const AVFrame& a, const AVFrame& b)
{
    // Plane 0 is luma at full size, planes 1 and 2 are chroma at half size rounded up, so a 100x66
    // frame has 50x33 samples in each. The sizes come from a alone, so b must be at least as
    // large.
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane ? (a.width + 1) / 2 : a.width;
        const int height = plane ? (a.height + 1) / 2 : a.height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int p = a.data[plane][y * a.linesize[plane] + x];
                const int q = b.data[plane][y * b.linesize[plane] + x];
                if (p != q)
                    return ::testing::AssertionFailure() << "plane " << plane << " at " << x << "," << y << ": " << p
                                                         << " against " << q;
            }
    }
    return ::testing::AssertionSuccess();
}

struct Yuv {
    double y, u, v;
};

// Left unrounded, as the exact value the converter's bytes are measured against. White gives y =
// 16 + 219 = 235 and u = v = 128.
Yuv bt601(double r, double g, double b)
{
    return {16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255, 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255,
            128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255};
}

}  // namespace

TEST(FrameConverter, EachChromaSampleIsTheAverageOfItsFourPixels)
{
    // The two colours are far apart in chroma: U is about 101 for the red, 210 for the blue and
    // 156 for their mean. Taking one pixel of a block instead of averaging would miss by far more
    // than the tolerance of 1.
    const QColor red(230, 20, 30), blue(20, 40, 220);
    struct Case {
        const char* pattern;
        QSize size;
        // Must put two red and two blue pixels in each 2x2 block, since one mean is expected for
        // the whole frame.
        std::function<bool(int x, int y)> isRed;
    };
    // Odd sizes are cut to the encoded one, never scaled: the same averages.
    for (const Case& c : {Case{"columns", {16, 16}, [](int x, int) { return x % 2 == 0; }},
                          Case{"rows", {16, 16}, [](int, int y) { return y % 2 == 0; }},
                          Case{"checkerboard", {16, 16}, [](int x, int y) { return (x + y) % 2 == 0; }},
                          Case{"rows, odd size", {17, 15}, [](int, int y) { return y % 2 == 0; }}}) {
        SCOPED_TRACE(c.pattern);
        QImage image(c.size, QImage::Format_ARGB32);
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x)
                image.setPixelColor(x, y, c.isRed(x, y) ? red : blue);
        host::FrameConverter converter(c.size);
        const host::AvFramePtr frame = converter.convert(image);
        ASSERT_TRUE(frame);
        ASSERT_EQ(QSize(frame->width, frame->height), host::encodedSize(c.size));
        // The formula is linear, so converting the mean colour equals averaging four converted
        // pixels. The mean is (125, 30, 125), which gives U of about 155.6 and V of about 162.9.
        const Yuv mean = bt601((red.red() + blue.red()) / 2.0, (red.green() + blue.green()) / 2.0,
                               (red.blue() + blue.blue()) / 2.0);
        for (int y = 0; y < frame->height / 2; ++y)
            for (int x = 0; x < frame->width / 2; ++x) {
                ASSERT_NEAR(frame->data[1][y * frame->linesize[1] + x], mean.u, 1.0) << "U at " << x << "," << y;
                ASSERT_NEAR(frame->data[2][y * frame->linesize[2] + x], mean.v, 1.0) << "V at " << x << "," << y;
            }
        for (int y = 0; y < frame->height; ++y)
            for (int x = 0; x < frame->width; ++x) {
                const QColor pixel = c.isRed(x, y) ? red : blue;
                ASSERT_NEAR(frame->data[0][y * frame->linesize[0] + x], bt601(pixel.red(), pixel.green(), pixel.blue()).y,
                            1.0)
                    << "Y at " << x << "," << y;
            }
    }
}

TEST(FrameConverterPart, ConvertingWhatChangedGivesTheWholeConversion)
{
    // Odd sides: the encoded picture is a pixel narrower and lower.
    const QSize size(101, 67);
    host::FrameConverter converter(size);
    const QImage before = noise(size, 1);
    // The starting point of each case below: no case updates it, so it must keep the picture of
    // before while the converter makes more frames.
    host::AvFramePtr previous = converter.convert(before);
    ASSERT_TRUE(previous);

    // A rectangle with odd edges shares chroma samples with unchanged neighbours: changing only
    // (1, 1) alters the sample that covers (0, 0) to (1, 1). The one at (90, 60) reaches past the
    // image, and the 0x0 one changes nothing, so its result must equal the previous frame.
    const QRect changes[] = {QRect(13, 7, 20, 9),   QRect(1, 1, 1, 1),  QRect(90, 60, 20, 20),
                             QRect(0, 0, 101, 67), QRect(64, 16, 16, 16), QRect(40, 30, 0, 0),
                             // One chroma row or column, at the picture's far edges too.
                             QRect(99, 65, 1, 1),  QRect(50, 0, 30, 1),  QRect(0, 20, 1, 40)};
    for (const QRect& changed : changes) {
        QImage after = before.copy();
        // Seed 7 differs from the seed of before, or the full-size rectangle would be painted with
        // the same picture.
        const QImage patch = noise(changed.size().expandedTo(QSize(1, 1)), 7);
        for (int y = changed.top(); y <= changed.bottom() && y < size.height(); ++y)
            for (int x = changed.left(); x <= changed.right() && x < size.width(); ++x)
                after.setPixel(x, y, patch.pixel(x - changed.left(), y - changed.top()));
        host::AvFramePtr whole = converter.convert(after);
        host::AvFramePtr part = converter.convertPart(after, changed, *previous);
        ASSERT_TRUE(whole && part);
        EXPECT_TRUE(samePicture(*part, *whole)) << changed.x() << "," << changed.y() << " " << changed.width() << "x"
                                                << changed.height();
    }
}
