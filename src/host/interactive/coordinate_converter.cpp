/*
 * Converts points and rectangles between y-up and y-down spaces with plain arithmetic and no
 * stored state. Flipping a rectangle also subtracts its height, because the corner that serves as
 * its origin changes from top to bottom; a point has no such term.
 */
#include "host/interactive/coordinate_converter.h"

namespace kestrum::host {

// A missing key and a value that is not a number both give 0, so callers cannot tell them from a
// real 0.
double CoordinateConverter::extractDouble(const channel::ValueMap& entry, const QString& key)
{
    const channel::Value* v = entry.find(key);
    if (!v)
        return 0;
    return v->number().value_or(0);
}

std::optional<double> CoordinateConverter::primaryHeight(const SelectionScreens& screens)
{
    if (screens.isEmpty())
        return std::nullopt;
    for (const SelectionScreen& s : screens) {
        if (s.primary)
            return s.frame.height();
    }
    return screens.first().frame.height();
}

// With a primary height of 900, y 100 and height 200 give 900 - 100 - 200 = 600, and the same step
// turns 600 back into 100.
QRectF CoordinateConverter::enumeratedToGlobal(const QRectF& rect, double primaryHeight)
{
    return {rect.x(), primaryHeight - rect.y() - rect.height(), rect.width(), rect.height()};
}

QPointF CoordinateConverter::topLeftToGlobal(const QPointF& point, double primaryHeight)
{
    return {point.x(), primaryHeight - point.y()};
}

QPointF CoordinateConverter::screenLocalToGlobal(const QPointF& local, const QRectF& screenFrame)
{
    return {screenFrame.x() + local.x(), screenFrame.y() + (screenFrame.height() - local.y())};
}

QPointF CoordinateConverter::globalToScreenLocal(const QPointF& global, const QRectF& screenFrame)
{
    return {global.x() - screenFrame.x(), screenFrame.height() - (global.y() - screenFrame.y())};
}

// For a screen at (1440, 0) of 1920x1080, the view rectangle (100, 700, 300, 200) becomes x 1540
// and y 1080 - 700 - 200 = 180, its distance from the top.
QRectF CoordinateConverter::viewRectToArea(const QRectF& r, const QRectF& f)
{
    return {f.x() + r.x(), f.y() + (f.height() - r.y() - r.height()), r.width(), r.height()};
}

QRectF CoordinateConverter::flip(const QRectF& rect, double containerHeight)
{
    return {rect.x(), containerHeight - rect.y() - rect.height(), rect.width(), rect.height()};
}

QPointF CoordinateConverter::flip(const QPointF& point, double containerHeight)
{
    return {point.x(), containerHeight - point.y()};
}

QRectF CoordinateConverter::globalToView(const QRectF& global, const QRectF& windowFrame)
{
    return global.translated(-windowFrame.topLeft());
}

// A rectangle without width or height contains nothing. For x 0 and width 10, a point at 0 is
// inside and one at 10 is outside, so adjoining rectangles never both claim a point.
bool CoordinateConverter::contains(const QRectF& r, const QPointF& p)
{
    return r.width() > 0 && r.height() > 0 && p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y()
        && p.y() < r.y() + r.height();
}

}  // namespace kestrum::host
