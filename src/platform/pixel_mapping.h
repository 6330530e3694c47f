#pragma once

#include "platform/screens.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

namespace kestrum::platform {

// From a screen's logical points (relative to its top-left corner) to its
// physical pixels, exact at any scale. At a fractional scale the screen's
// logical size was truncated from its pixels (1024 pixels at 1.5 are 682
// points, not 682.67), so its far edge maps to its last pixel, never short of
// it: a full-width area is every pixel of the screen.

// The pixel under the point: floor(point × scale), within the screen.
QPoint physicalPixelAt(QPointF local, const Screen& screen);

// The pixels a rectangle of points covers: its left and top edges rounded
// down, its right and bottom edges up, the screen's far edges to its last
// pixel; within the screen.
QRect physicalRect(const QRectF& local, const Screen& screen);

}  // namespace kestrum::platform
