/*
 * Checks the arithmetic between screen points and physical pixels, with no display server needed.
 * Fixed output descriptions go through layoutScreens() to give a ScreenList, whose screens then
 * feed physicalRect() for areas and physicalPixelAt() for single positions. The Wayland cases turn
 * on logical sizes cut to whole points, which make a plain pixel-to-point ratio slightly wrong;
 * the X11 case builds its screen directly with an untruncated frame. The Wayland tests share
 * nothing but descriptions such as rigOutputs(), which builds a fresh list at each call.
 */
#include "platform/pixel_mapping.h"
#include "platform/wayland/output_layout.h"

#include <gtest/gtest.h>

namespace kestrum::platform {
namespace {

// The outputs of the Wayland rig: scales 1, 2 and 1.5 (1024×768 pixels shown
// as 682×512 points).
std::vector<wayland::OutputInfo> rigOutputs()
{
    return {
        {QStringLiteral("HEADLESS-1"), QSize(1920, 1080), 0, QPoint(0, 0), QSize(1920, 1080)},
        {QStringLiteral("HEADLESS-2"), QSize(1280, 720), 0, QPoint(1920, 0), QSize(640, 360)},
        {QStringLiteral("HEADLESS-3"), QSize(1024, 768), 0, QPoint(0, 1080), QSize(682, 512)},
    };
}

TEST(WaylandLayout, ScalesAreExactAndPixelsLieInTheLayoutAtItsHighestScale)
{
    std::vector<QString> unexact;
    const ScreenList screens = wayland::layoutScreens(rigOutputs(), &unexact);
    EXPECT_TRUE(unexact.empty());
    ASSERT_EQ(screens.size(), 3);
    // Native positions are the layout position times 2, the highest scale of the three outputs,
    // while native sizes stay each output's own pixels. HEADLESS-3, 1080 points down, thus starts
    // at pixel row 2160, although its own scale is 1.5.
    const struct {
        const char* name;
        double scale;
        QRectF frame;
        QRect native;
    } expected[] = {
        {"HEADLESS-1", 1.0, QRectF(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)},
        {"HEADLESS-2", 2.0, QRectF(1920, 0, 640, 360), QRect(3840, 0, 1280, 720)},
        {"HEADLESS-3", 1.5, QRectF(0, 1080, 682, 512), QRect(0, 2160, 1024, 768)},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const auto it = std::find_if(screens.begin(), screens.end(),
                                     [&](const Screen& s) { return s.name == QLatin1String(e.name); });
        ASSERT_NE(it, screens.end());
        EXPECT_EQ(it->scaleFactor, e.scale);  // exactly, not 1024/682
        EXPECT_EQ(it->topLeftFrame, e.frame);
        EXPECT_EQ(it->nativeGeometry, e.native);
        EXPECT_NE(it->displayId, 0u);
    }
    EXPECT_TRUE(screens.primary()->name == QLatin1String("HEADLESS-1"));
}

TEST(WaylandLayout, ScaleSearchAndTurnedOutputs)
{
    // The scale must explain both sides at once: 3840 / 1.75 = 2194.28 and 2160 / 1.75 = 1234.28,
    // cut to 2194 and 1234. For 1000×1000 the ratios are 1.92 and 1.08, so there is none. A
    // default QSize is invalid and gives none as well.
    const struct {
        QSize physical, logical;
        std::optional<double> scale;
    } cases[] = {
        {QSize(1024, 768), QSize(682, 512), 1.5},
        {QSize(1280, 720), QSize(640, 360), 2.0},
        {QSize(2560, 1440), QSize(2048, 1152), 1.25},
        {QSize(3840, 2160), QSize(2194, 1234), 1.75},  // 2194.3 and 1234.3 truncated
        {QSize(1920, 1080), QSize(1920, 1080), 1.0},
        {QSize(1920, 1080), QSize(1000, 1000), std::nullopt},  // no common scale
        {QSize(), QSize(10, 10), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.physical.width());
        EXPECT_EQ(wayland::exactScale(c.physical, c.logical), c.scale);
    }
    // A portrait output (turned 90°): 1080×1920 pixels shown at scale 1.5.
    const wayland::OutputInfo turned{QStringLiteral("DP-2"), QSize(1920, 1080), 1, QPoint(0, 0), QSize(720, 1280)};
    std::vector<QString> unexact;
    const ScreenList screens = wayland::layoutScreens({turned}, &unexact);
    EXPECT_TRUE(unexact.empty());
    // The quarter turn swaps the sides before the scale is sought: 1080 / 720 and 1920 / 1280 are
    // both 1.5.
    EXPECT_EQ(screens.primary()->nativeGeometry.size(), QSize(1080, 1920));
    EXPECT_EQ(screens.primary()->scaleFactor, 1.5);
}

TEST(PixelMapping, PointsAndAreasMapToEveryPixelExactlyAtScales1And2And1Point5)
{
    const ScreenList screens = wayland::layoutScreens(rigOutputs());
    const auto screen = [&](const char* name) {
        return *std::find_if(screens.begin(), screens.end(),
                             [&](const Screen& s) { return s.name == QLatin1String(name); });
    };
    const Screen one = screen("HEADLESS-1"), two = screen("HEADLESS-2"), fractional = screen("HEADLESS-3");
    // Edges grow outwards to whole pixels: at scale 2, a bottom edge at 70.25 points is 140.5
    // pixels and becomes 141, so rows 40 to 140 give a height of 101. An edge on the screen's far
    // side takes the real pixel count, since 682 × 1.5 is only 1023 of 1024.
    const struct {
        const char* name;
        const Screen& screen;
        QRectF local;
        QRect pixels;
    } areas[] = {
        {"1.5: a drag", fractional, QRectF(QPointF(100.5, 100.25), QPointF(400, 300)), QRect(150, 150, 450, 300)},
        {"1.5: to the far corner", fractional, QRectF(QPointF(100, 100), QPointF(682, 512)), QRect(150, 150, 874, 618)},
        {"1.5: the whole screen", fractional, QRectF(0, 0, 682, 512), QRect(0, 0, 1024, 768)},
        {"1.5: dragged backwards", fractional, QRectF(QPointF(400, 300), QPointF(100.5, 100.25)),
         QRect(150, 150, 450, 300)},
        {"1.5: beyond the screen", fractional, QRectF(-20, -20, 800, 600), QRect(0, 0, 1024, 768)},
        {"2: a drag", two, QRectF(10.5, 20.25, 100, 50), QRect(21, 40, 200, 101)},
        {"2: the whole screen", two, QRectF(0, 0, 640, 360), QRect(0, 0, 1280, 720)},
        {"1: a drag", one, QRectF(10, 20, 300, 200), QRect(10, 20, 300, 200)},
    };
    for (const auto& a : areas) {
        SCOPED_TRACE(a.name);
        EXPECT_EQ(physicalRect(a.local, a.screen), a.pixels);
    }
    EXPECT_EQ(physicalPixelAt(QPointF(400.25, 300.5), fractional), QPoint(600, 450));
    // 512 × 1.5 is 768, one past the last row, so the position is held to 767.
    EXPECT_EQ(physicalPixelAt(QPointF(682, 512), fractional), QPoint(1023, 767));
    EXPECT_EQ(physicalPixelAt(QPointF(639.9, 0.4), two), QPoint(1279, 0));
    EXPECT_EQ(physicalPixelAt(QPointF(-3, 5), one), QPoint(0, 5));
}

TEST(PixelMapping, X11ScreensKeepTheirPixelCounts)
{
    // On X11 a 1280-pixel monitor at 1.5 has a frame of 853.33 points, not truncated.
    const Screen screen = makeScreen(7, QStringLiteral("Top"), QRectF(0, 0, 1280 / 1.5, 1024 / 1.5), 1.5);
    EXPECT_EQ(physicalRect(screen.topLeftFrame, screen), QRect(0, 0, 1280, 1024));
    EXPECT_EQ(physicalRect(QRectF(10, 10, 100, 100), screen), QRect(15, 15, 150, 150));
}

}  // namespace
}  // namespace kestrum::platform
