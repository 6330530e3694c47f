/*
 * Checks that a screenshot cut from pictures taken before the pick equals, pixel for pixel, one
 * captured from the system. A fake platform holds noise images for two displays and a window;
 * both() takes fresh pictures, wraps them in a BackdropPlatform and runs the same shot through
 * that and through the bare fake. The fake's record of capture calls then shows what was asked of
 * the system and with which settings.
 */
#include "host/capture/screenshot_manager.h"
#include "host/interactive/backdrop_capturer.h"
#include "host/interactive/screen_backdrop.h"
#include "host/interactive/selection_environment.h"
#include "platform/fake/fake_platform.h"
#include "support/qt_wait.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kestrum;
using namespace kestrum::host;

namespace {

// The same size and seed give the same image, and neighbouring pixels look unrelated, so a cut
// that is off by a pixel or resampled shows as a mismatch. The state wraps at 32 bits; its upper
// 24 bits become the colour, as the low bits of such a generator repeat after short runs.
QImage noise(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    uint32_t state = 2654435761u * uint32_t(seed + 1);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = 0xff000000u | (state >> 8);
        }
    }
    return image;
}

// QImage compares unequal when formats differ, so both sides are brought to RGB32. A failed
// capture becomes a null image.
QImage decode(const platform::Result<QByteArray>& png)
{
    return png ? QImage::fromData(png.value(), "PNG").convertToFormat(QImage::Format_RGB32) : QImage();
}

class BackdropCapture : public ::testing::Test {
protected:
    BackdropCapture()
    {
        // A 1440 x 900 primary at scale 2 and a 1280 x 800 display at 1.5 to its left.
        fake->setScreens({platform::makeScreen(1, "Main", {0, 0, 1440, 900}, 2.0, true),
                          platform::makeScreen(2, "Side", {-1280, 0, 1280, 800}, 1.5)});
        fake->setDisplaysFromScreens();
        // Images hold pixels, not points: 1440 x 900 at scale 2 is 2880 x 1800, and 1280 x 800 at
        // 1.5 is 1920 x 1200.
        fake->setDisplayImage(1, noise({2880, 1800}, 1));
        fake->setDisplayImage(2, noise({1920, 1200}, 2));
        fake->setWindows({{33, "Notes", platform::OwningApplication{"Editor", "editor", 0}, {10, 10, 200, 100}, true,
                           platform::WindowType::Normal}});
        fake->setWindowImage(33, noise({400, 200}, 3));
    }

    // Pictures of every screen, taken the way a selection takes them.
    std::shared_ptr<ScreenBackdrop> backdrop()
    {
        SelectionEnvironment environment(fake, false);
        auto task = environment.captureBackdrop(environment.screens());
        return test::runTask(std::move(task));
    }

    // A screenshot through the backdrop, and the same one from the system.
    std::pair<QImage, QImage> both(const std::function<platform::Result<QByteArray>(const ScreenshotManager&)>& shot,
                                   uint32_t displayId, bool windows = false)
    {
        auto pictures = std::make_shared<ScreenBackdrop>(backdrop()->take(displayId));
        auto platform = std::make_shared<BackdropPlatform>(fake, pictures);
        platform->setWindowsNeeded(windows);
        return {decode(shot(ScreenshotManager(platform))), decode(shot(ScreenshotManager(fake)))};
    }

    std::shared_ptr<platform::fake::FakePlatform> fake = std::make_shared<platform::fake::FakePlatform>();
};

}  // namespace

TEST_F(BackdropCapture, CutsTheSameImagesAsTheSystemCapture)
{
    // An area that fits keeps its size: 100 x 100 at (1400, 850) moves to (1340, 800) and stays
    // 200 x 200 pixels, where clipping would leave 80 x 100. One wider than the display shrinks to
    // it, 1440 points or 2880 pixels.
    const struct {
        const char* what;
        uint32_t display;
        std::optional<QRectF> area;  // none: the whole display
        QSize size;
    } cases[] = {
        {"display at scale 2", 1, std::nullopt, {2880, 1800}},
        {"display at scale 1.5", 2, std::nullopt, {1920, 1200}},
        {"area at scale 2", 1, QRectF(100, 50, 300, 200), {600, 400}},
        {"area sticking out, moved inside", 1, QRectF(1400, 850, 100, 100), {200, 200}},
        {"area wider than the display", 1, QRectF(-20, 0, 2000, 100), {2880, 200}},
        {"area at scale 1.5", 2, QRectF(-1280 + 100, 60, 200, 100), {300, 150}},
    };
    for (const auto& c : cases) {
        const auto [interactive, system] = both(
            [&](const ScreenshotManager& m) {
                return c.area ? m.captureArea(c.display, *c.area) : m.captureDisplay(c.display);
            },
            c.display);
        // Two failed captures would compare equal as null images, so this has to come first.
        ASSERT_FALSE(interactive.isNull()) << c.what;
        EXPECT_EQ(interactive.size(), c.size) << c.what;
        EXPECT_TRUE(interactive == system) << c.what;
    }
    // Only the selection's pictures were captured from the system, never the picked display again.
    int displayCaptures = 0;
    // Captures showing the pointer are the system half of each pair. The backdrop's own pictures
    // are asked for without it and stay out of the count.
    for (const auto& call : fake->captureCalls())
        displayCaptures += call.filter.kind == platform::ContentFilter::Kind::Display && call.configuration.showsCursor;
    EXPECT_EQ(displayCaptures, int(std::size(cases)));  // the system's own, one per case
}

TEST_F(BackdropCapture, WindowsAndUnpicturedDisplaysComeFromTheSystem)
{
    const auto [window, systemWindow] = both([](const ScreenshotManager& m) { return m.captureWindow(33); }, 0, true);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window == systemWindow);

    auto platform = std::make_shared<BackdropPlatform>(fake, std::make_shared<ScreenBackdrop>());
    EXPECT_TRUE(decode(ScreenshotManager(platform).captureDisplay(2)) == decode(ScreenshotManager(fake).captureDisplay(2)));
    auto onlyMain = std::make_shared<BackdropPlatform>(fake, std::make_shared<ScreenBackdrop>(backdrop()->take(1)));
    onlyMain->setWindowsNeeded(false);
    // With a picture of display 1 at hand and windows not needed, display 2 is not found, although
    // the fake itself has it.
    EXPECT_EQ(ScreenshotManager(onlyMain).captureDisplay(2).error().message, "Display not found");
}

TEST_F(BackdropCapture, ThePointerThatPickedIsLeftOut)
{
    // Windows come from the system: asked without the pointer. (Displays are
    // cut from pictures taken before the pick, which never hold it.)
    auto windows = std::make_shared<BackdropPlatform>(fake, std::make_shared<ScreenBackdrop>());
    ASSERT_TRUE(ScreenshotManager(windows).captureWindow(33));
    ASSERT_FALSE(fake->captureCalls().empty());
    EXPECT_EQ(fake->captureCalls().back().filter.kind, platform::ContentFilter::Kind::Window);
    EXPECT_FALSE(fake->captureCalls().back().configuration.showsCursor);
}
