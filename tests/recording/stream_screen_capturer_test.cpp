// Screenshots through a capture stream give what the one-shot path gives.
#include "support/log_capture.h"
#include "host/capture/screenshot_manager.h"
#include "host/capture/stream_screen_capturer.h"
#include "platform/fake/fake_platform.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>

using namespace kestrum;
using platform::makeScreen;

namespace {

// Builds the fake platform both tests share: display 1 at scale 2.0, display 2 at scale 1.0, and a
// picture for display 1 only. The tests run the one-shot and the stream strategies against it and
// compare pixels, sizes and errors. Ids other than 1 and 2 do not exist here, which the failure
// test relies on.
std::shared_ptr<platform::fake::FakePlatform> twoScreens()
{
    auto fake = std::make_shared<platform::fake::FakePlatform>();
    fake->setScreens({makeScreen(1, "Built-in", {0, 0, 640, 400}, 2.0, true),
                      makeScreen(2, "Side", {640, 0, 320, 200}, 1.0)});
    fake->setDisplaysFromScreens();
    // 640x400 points at scale 2.0 make 1280x800 pixels, so this size must follow the scale above.
    QImage picture(1280, 800, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    fake->setDisplayImage(1, picture);
    return fake;
}

}  // namespace

TEST(StreamScreenCapturer, GivesTheSameImagesAsTheOneShotPath)
{
    auto fake = twoScreens();
    const host::ScreenshotManager oneShot(fake);
    const host::ScreenshotManager stream(fake, host::ScreenshotManager::Strategy::stream);
    test::LogCapture log;
    const auto a = oneShot.captureDisplay(1);
    const auto b = stream.captureDisplay(1);
    ASSERT_TRUE(a.ok() && b.ok());
    // Decoded pixels are compared, not PNG bytes, so a difference in encoding alone does not fail
    // the test.
    EXPECT_EQ(QImage::fromData(a.value(), "PNG"), QImage::fromData(b.value(), "PNG"));
    EXPECT_TRUE(log.contains("Screenshot captured: 1280x800 pixels")) << log.lines().join('\n').toStdString();
    const auto area = stream.captureArea(1, QRectF(10, 10, 100, 50));
    ASSERT_TRUE(area.ok());
    // The area is given in points: 100x50 at scale 2.0 gives 200x100 pixels.
    EXPECT_EQ(QImage::fromData(area.value(), "PNG").size(), QSize(200, 100));
}

TEST(StreamScreenCapturer, DeliversAFailureOnce)
{
    auto fake = twoScreens();
    fake->setCaptureError(QStringLiteral("The stream stopped"));
    std::atomic<int> calls{0};
    std::atomic<bool> failed{false};
    {
        // The capturer is destroyed at the end of this scope, before the counts are read, so a
        // second delivery during destruction would be counted too.
        host::StreamScreenCapturer capturer(fake);
        capturer.captureImage(platform::ContentFilter::display(1), {}, [&](platform::Result<QByteArray> r) {
            ++calls;
            failed = !r.ok() && r.error().message == QLatin1String("The stream stopped");
        });
    }
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(failed.load());
    const host::ScreenshotManager stream(fake, host::ScreenshotManager::Strategy::stream);
    EXPECT_EQ(stream.captureDisplay(1).error().message, QStringLiteral("The stream stopped"));
    // The capture error is still set, yet an unknown display id is reported as such.
    EXPECT_EQ(stream.captureDisplay(9).error().message, QStringLiteral("Display not found"));
}
