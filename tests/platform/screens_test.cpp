/*
 * Checks ScreenList's geometry and FakePlatform's answers against fixed numbers, with no display
 * server involved. Three monitors in root pixels go through x11::buildScreenList with a scale
 * looked up by name, and the frames and conversions that result are compared with worked-out
 * values. Three coordinate systems meet here: root pixels, points with y running down from the
 * primary's top-left corner, and points with y running up from its bottom-left corner. The fake is
 * first loaded with screens, pictures, windows or an error, and then queried.
 */
#include "platform/fake/fake_platform.h"
#include "platform/x11/x11_screens.h"

#include <gtest/gtest.h>

using namespace kestrum::platform;

namespace {

// Compares within 1e-9, since sizes such as 1280 / 1.5 have no exact binary value. EXPECT instead
// of ASSERT lets one run show all four parts of a wrong rectangle.
void expectRect(const QRectF& actual, const QRectF& expected, const char* what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << what;
}

// The test rig's monitors in root pixels: Prim (primary) below-right of Top,
// Left to the left of both and lower.
std::vector<x11::Monitor> rigMonitors()
{
    // Prim is second here but expected first in the built list, so the input order is not kept.
    return {{301, "Left", QRect(0, 1080, 2560, 1440), false},
            {300, "Prim", QRect(2560, 1440, 1920, 1080), true},
            {302, "Top", QRect(2560, 0, 1280, 1024), false}};
}

}  // namespace

// Only sizes are divided by the scale; positions stay the root-pixel offset from Prim's corner.
// Left is at 0 - 2560 = -2560 and 1080 - 1440 = -360 in all three cases, while its 2560×1440
// shrinks to 1280×720 at scale 2. Frames that touch in pixels can therefore have gaps between them
// in points.
TEST(ScreenList, FramesFollowQtPlacementForEveryScale)
{
    const struct {
        const char* name;
        double prim, left, top;
        QRectF primFrame, leftFrame, topFrame;  // top-left global points
    } cases[] = {
        {"scale 1", 1, 1, 1, {0, 0, 1920, 1080}, {-2560, -360, 2560, 1440}, {0, -1440, 1280, 1024}},
        {"scale 2", 2, 2, 2, {0, 0, 960, 540}, {-2560, -360, 1280, 720}, {0, -1440, 640, 512}},
        {"mixed", 2, 1, 1.5, {0, 0, 960, 540}, {-2560, -360, 2560, 1440}, {0, -1440, 1280 / 1.5, 1024 / 1.5}},
    };
    for (const auto& c : cases) {
        const ScreenList list = x11::buildScreenList(rigMonitors(), [&](const QString& name) {
            return name == "Prim" ? c.prim : name == "Left" ? c.left : c.top;
        });
        ASSERT_EQ(list.size(), 3) << c.name;
        const Screen& prim = list.all()[0];
        EXPECT_EQ(prim.name, "Prim") << c.name;
        EXPECT_TRUE(prim.primary) << c.name;
        EXPECT_EQ(prim.displayId, 300u) << c.name;
        EXPECT_EQ(list.qtOrigin(), QPointF(2560, 1440)) << c.name;
        expectRect(prim.topLeftFrame, c.primFrame, c.name);
        expectRect(list.byDisplayId(301)->topLeftFrame, c.leftFrame, c.name);
        expectRect(list.byDisplayId(302)->topLeftFrame, c.topFrame, c.name);
        // Bottom-left: y = primary height - y - height.
        const double h = c.primFrame.height();
        // At scale 1 Left gets 1080 + 360 - 1440 = 0 and Top gets 1080 + 1440 - 1024 = 1496.
        for (const Screen& s : list)
            expectRect(s.frame, {s.topLeftFrame.x(), h - s.topLeftFrame.y() - s.topLeftFrame.height(),
                                 s.topLeftFrame.width(), s.topLeftFrame.height()}, c.name);
        EXPECT_EQ(list.byDisplayId(302)->scaleFactor, c.top) << c.name;
    }
}

// The offset inside a screen is divided by that screen's scale and added to its frame's corner. On
// Top, 2860 - 2560 = 300 pixels become 300 / 1.5 = 200 points. The way back has to find the same
// screen from points alone.
TEST(ScreenList, NativeAndPointsConvertBothWaysOnEveryScreen)
{
    const ScreenList list = x11::buildScreenList(rigMonitors(), [](const QString& name) {
        return name == "Prim" ? 2.0 : name == "Left" ? 1.0 : 1.5;
    });
    const struct {
        QRectF native;
        QRectF points;
    } cases[] = {
        {{2560 + 200, 1440 + 100, 400, 300}, {100, 50, 200, 150}},  // on Prim, scale 2
        {{100, 1180, 400, 300}, {-2460, -260, 400, 300}},  // on Left, scale 1
        {{2560 + 300, 150, 600, 300}, {200, -1340, 400, 200}},  // on Top, scale 1.5
        {{4400, 100, 60, 60}, {920, -670, 30, 30}},  // on no screen: the primary's scale
    };
    for (const auto& c : cases) {
        expectRect(list.nativeToTopLeft(c.native), c.points, "to points");
        expectRect(list.topLeftToNative(c.points), c.native, "to native");
    }
    EXPECT_EQ(list.containingTopLeft({-1, -1})->name, "Left");
    // Prim is 540 points high at scale 2, so 10 up from the bottom is 530 down from the top.
    EXPECT_EQ(list.containingBottomLeft({10, 10})->name, "Prim");
    EXPECT_EQ(list.containingBottomLeft({10, 540}), nullptr);  // the top edge is outside
    // Qt's global origin is the root-pixel position of Prim's corner, not divided by the scale.
    EXPECT_EQ(list.toQtGlobal(QPointF(0, 0)), QPointF(2560, 1440));
}

TEST(ScreenList, WithoutScreensEverythingIsIdentityAndEmpty)
{
    const ScreenList list;
    EXPECT_EQ(list.primary(), nullptr);
    EXPECT_EQ(list.primaryHeight(), 0);
    EXPECT_EQ(list.nativeToTopLeft(QRectF(1, 2, 3, 4)), QRectF(1, 2, 3, 4));
    EXPECT_EQ(list.byDisplayId(1), nullptr);
}

TEST(FakePlatform, CapturesTheSourceRectangleInPhysicalPixels)
{
    fake::FakePlatform fake;
    fake.setScreens({makeScreen(7, "Retina", {0, 0, 100, 50}, 2.0, true)});
    fake.setDisplaysFromScreens();
    // A 100×50 point screen at scale 2 has 200×100 pixels. The source rectangle is in points: its
    // corner (20, 10) is pixel (40, 20), the single red one, and its 10×5 points come out as 20×10
    // pixels.
    QImage pixels(200, 100, QImage::Format_RGB32);
    pixels.fill(Qt::black);
    pixels.setPixel(40, 20, qRgb(255, 0, 0));
    fake.setDisplayImage(7, pixels);

    CaptureConfiguration config;
    config.sourceRect = QRectF(20, 10, 10, 5);
    auto image = fake.capture(ContentFilter::display(7), config);
    ASSERT_TRUE(image.ok()) << image.error().message.toStdString();
    EXPECT_EQ(image->size(), QSize(20, 10));
    EXPECT_EQ(image->pixel(0, 0), qRgb(255, 0, 0));

    config.outputSize = QSize(0, 0);
    EXPECT_FALSE(fake.capture(ContentFilter::display(7), config).ok());
    EXPECT_EQ(fake.capture(ContentFilter::display(8), {}).error().message, "Display 8 not found");
    // Refused captures are recorded as well: one success, one empty size, one unknown display.
    EXPECT_EQ(fake.captureCalls().size(), 3u);
}

TEST(FakePlatform, ContentHonoursTheOptionsAndErrors)
{
    fake::FakePlatform fake;
    ShareableWindow shown{1, "a", OwningApplication{"A", "a", 0}, {0, 0, 10, 10}, true, WindowType::Normal};
    ShareableWindow hidden{2, "b", std::nullopt, {0, 0, 10, 10}, false, WindowType::Normal};
    ShareableWindow desktop{3, "", std::nullopt, {0, 0, 10, 10}, true, WindowType::Desktop};
    fake.setWindows({shown, hidden, desktop});
    // The default options already leave out one of the three windows. With both flags set only the
    // first passes, as it is on screen and not of the Desktop type.
    EXPECT_EQ(fake.shareableContent({}).value().windows.size(), 2u);
    EXPECT_EQ(fake.shareableContent({true, false}).value().windows.size(), 2u);
    EXPECT_EQ(fake.shareableContent({true, true}).value().windows.size(), 1u);
    // The error wins although the windows are still set.
    fake.setContentError("denied");
    EXPECT_EQ(fake.shareableContent({}).error().message, "denied");
}
