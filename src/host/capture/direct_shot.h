#pragma once

#include "platform/platform.h"

#include <QByteArray>
#include <QRect>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace kestrum::host {

// What a screenshot named on the command line takes, without overlays.
struct DirectTarget {
    enum class Kind { display, allDisplays, activeWindow, region };
    Kind kind = Kind::display;
    QString displayName;  // display
    QRect region;  // region: layout points
};

// How a direct screenshot ended: the PNG, or why not and whether the target
// was wrong (a name or a rectangle that matches no display) rather than the
// capture failing.
struct DirectShot {
    QByteArray png;
    bool badTarget = false;
    QString problem;

    bool ok() const { return !png.isEmpty(); }
};

// Layout points are the desktop's own: Qt global coordinates (on X11 the
// root window's, in logical points; on Wayland the compositor's layout).
//
// Where a rectangle of layout points lands: on the display holding the
// largest part of it, cut to that display. rect is in the form the area
// capture takes (the display's bottom-left frame origin plus the offset from
// its top-left corner). None when it touches no display.
struct PlacedRegion {
    uint32_t displayId = 0;
    QRectF rect;
    QRectF layoutRect;  // what is taken, in layout points
};
std::optional<PlacedRegion> placeRegion(const platform::ScreenList& screens, const QRect& region);

// The rectangle of layout points a confirmed area stands for; the inverse of
// placeRegion for an area inside one display. None when the display is gone.
std::optional<QRectF> layoutRectOfArea(const platform::ScreenList& screens, uint32_t displayId, const QRectF& area);

// Takes the shot. Blocking: call it off the GUI thread where that thread has
// other work.
DirectShot takeDirectShot(const std::shared_ptr<platform::Platform>& platform, const DirectTarget& target);

}  // namespace kestrum::host
