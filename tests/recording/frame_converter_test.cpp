// The BGRA to YUV 4:2:0 conversion of the recording's frames.
#include "host/capture/recording/frame_converter.h"

#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace kestrum;

namespace {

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

}  // namespace

TEST(FrameConverterPart, ConvertingWhatChangedGivesTheWholeConversion)
{
    // Odd sides: the encoded picture is a pixel narrower and lower.
    const QSize size(101, 67);
    host::FrameConverter converter(size);
    const QImage before = noise(size, 1);
    host::AvFramePtr previous = converter.convert(before);
    ASSERT_TRUE(previous);

    const QRect changes[] = {QRect(13, 7, 20, 9),   QRect(1, 1, 1, 1),  QRect(90, 60, 20, 20),
                             QRect(0, 0, 101, 67), QRect(64, 16, 16, 16), QRect(40, 30, 0, 0)};
    for (const QRect& changed : changes) {
        QImage after = before.copy();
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
