// Where a rectangle named on the command line lands among the displays, and
// how the displays' pictures make one picture of the layout.

#include "host/capture/direct_shot.h"
#include "host/capture/layout_picture.h"

#include <gtest/gtest.h>

using namespace kestrum;
using platform::makeScreen;

namespace {

// The X rig's monitors: Prim primary at 2560,1440 in the root window, Left
// and Top around it (top-left global points: the primary at the origin).
platform::ScreenList rigScreens()
{
    return platform::ScreenList({makeScreen(1, "Prim", QRectF(0, 0, 1920, 1080), 1, true),
                                 makeScreen(2, "Left", QRectF(-2560, -360, 2560, 1440), 1),
                                 makeScreen(3, "Top", QRectF(0, -1440, 1280, 1024), 1)},
                                QPointF(2560, 1440));
}

}  // namespace

TEST(DirectShot, ARegionLandsOnTheDisplayHoldingMostOfItCutToThatDisplay)
{
    const platform::ScreenList screens = rigScreens();
    struct Case {
        QRect region;  // layout points (the root window's)
        uint32_t display;  // 0: none
        QRectF taken;  // layout points
    };
    const Case cases[] = {
        {{2600, 100, 400, 300}, 3, {2600, 100, 400, 300}},  // inside Top
        {{2500, 1500, 200, 100}, 1, {2560, 1500, 140, 100}},  // mostly Prim, a little Left
        {{2400, 1500, 200, 100}, 2, {2400, 1500, 160, 100}},  // mostly Left
        {{3900, 1100, 200, 300}, 0, {}},  // right of Top, above Prim: no display there
        {{9000, 9000, 10, 10}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4").arg(c.region.x()).arg(c.region.y()).arg(c.region.width())
                         .arg(c.region.height()).toStdString());
        const std::optional<host::PlacedRegion> placed = host::placeRegion(screens, c.region);
        ASSERT_EQ(placed.has_value(), c.display != 0);
        if (!placed)
            continue;
        EXPECT_EQ(placed->displayId, c.display);
        EXPECT_EQ(placed->layoutRect, c.taken);
        // And back: the area capture's rectangle stands for the same points.
        EXPECT_EQ(host::layoutRectOfArea(screens, placed->displayId, placed->rect), c.taken);
    }
}

TEST(DirectShot, TheLayoutPictureHasEachDisplayWhereTheLayoutPutsIt)
{
    // Wayland-like: a scale-1 output and a scale-2 one beside it; at the
    // highest scale the first is stretched, the second copied as it is.
    const platform::ScreenList screens({makeScreen(1, "A", QRectF(0, 0, 100, 50), 1, true, QPoint(0, 0)),
                                        makeScreen(2, "B", QRectF(100, 0, 40, 30), 2, false, QPoint(200, 0))});
    QImage a(100, 50, QImage::Format_RGB32), b(80, 60, QImage::Format_RGB32);
    a.fill(Qt::red);
    b.fill(Qt::green);
    const QImage layout = host::layoutPicture(screens, {a, b}, host::LayoutSpace::highestScale);
    ASSERT_EQ(layout.size(), QSize(280, 100));
    EXPECT_EQ(layout.pixel(199, 99), QColor(Qt::red).rgb());
    EXPECT_EQ(layout.pixel(200, 0), QColor(Qt::green).rgb());
    EXPECT_EQ(layout.pixel(279, 59), QColor(Qt::green).rgb());
    EXPECT_EQ(layout.pixel(279, 60), QColor(Qt::black).rgb());  // no display below B

    // X11-like: the native geometries as they are.
    const QImage native = host::layoutPicture(screens, {a, b}, host::LayoutSpace::native);
    ASSERT_EQ(native.size(), QSize(280, 60));
    EXPECT_EQ(native.pixel(99, 49), QColor(Qt::red).rgb());
    EXPECT_EQ(native.pixel(100, 0), QColor(Qt::black).rgb());
    EXPECT_EQ(native.pixel(200, 0), QColor(Qt::green).rgb());
}
