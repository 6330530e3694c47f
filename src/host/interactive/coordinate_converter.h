#pragma once

#include "channel/value.h"
#include "host/interactive/selection_screen.h"

#include <QPointF>
#include <QRectF>

#include <optional>

namespace kestrum::host {

// Conversions between the spaces the selection works in, all in points:
//  - enumerated ("top-left global"): origin at the primary display's top-left, y down;
//  - bottom-left global: origin at the primary display's bottom-left, y up;
//  - screen-local top-down: from a screen's top-left corner, y down;
//  - view space of an overlay, bottom-up (origin at its bottom-left) or top-down (Qt's own).
class CoordinateConverter {
public:
    // The number rule of window entries: any number as a double, else 0.
    static double extractDouble(const channel::ValueMap& entry, const QString& key);

    // Height of the primary display (flagged primary, else the first screen);
    // nullopt without screens.
    static std::optional<double> primaryHeight(const SelectionScreens& screens);

    // Enumerated rectangle to bottom-left global with primary height h; the
    // conversion is its own inverse.
    static QRectF enumeratedToGlobal(const QRectF& rect, double primaryHeight);
    static QPointF topLeftToGlobal(const QPointF& point, double primaryHeight);

    // A screen-local top-down point back to bottom-left global, and the reverse.
    static QPointF screenLocalToGlobal(const QPointF& local, const QRectF& screenFrame);
    static QPointF globalToScreenLocal(const QPointF& global, const QRectF& screenFrame);

    // A bottom-up rectangle in a display's view to the area convention: the
    // screen's bottom-left origin plus the offset from its top-left corner.
    static QRectF viewRectToArea(const QRectF& viewRect, const QRectF& screenFrame);

    // Flips a rectangle or point between bottom-up and top-down inside a
    // container of the given height (its own inverse).
    static QRectF flip(const QRectF& rect, double containerHeight);
    static QPointF flip(const QPointF& point, double containerHeight);

    // A bottom-left global rectangle in a window's bottom-up view space.
    static QRectF globalToView(const QRectF& global, const QRectF& windowFrame);

    // Half-open containment: a point on the bottom or left edge is inside, one
    // on the top or right edge (bottom-up) is outside.
    static bool contains(const QRectF& rect, const QPointF& point);
};

}  // namespace kestrum::host
