/*
 * Decides what a pointer touches, where resize handles sit, and which element results from a move
 * or a handle drag. Hit tests dispatch on the element's kind to a local predicate, and most of
 * those reduce to a distance from a point or a segment compared with the tolerance. Handle lookup
 * tries positions from handlePosition in an order chosen per kind. handlePosition and
 * resizeElement must agree on which coordinates a handle governs, or a dragged handle would no
 * longer follow the pointer. No state is kept here, and changes are returned as new elements.
 */
#include "features/editor/drawing_utils.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrum::app {

namespace {

constexpr double tolerance = DrawingUtils::edgeTolerance;

double distanceSquared(QPointF a, QPointF b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

// Compares squares to avoid a square root; a point exactly at the radius counts as inside.
bool within(QPointF a, QPointF b, double radius)
{
    return distanceSquared(a, b) <= radius * radius;
}

// Distance from p to the segment from a to b; a and b must differ.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    // t is the projection of p along the segment, clamped so that points beyond an end measure to
    // that end. For a = (0,0) and b = (10,0), p = (5,3) gives t = 0.5 and distance 3, while p =
    // (14,3) gives 1.4, clamped to 1, and distance 5. Equal ends would divide zero by zero, which
    // is why callers rule them out first.
    const QPointF ab = b - a;
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
    return std::sqrt(distanceSquared(p, a + t * ab));
}

struct Box {
    double left, top, right, bottom;
};

// Start and end may lie in any order, since a drag can run up or left and a resize can cross over;
// the box tests need sorted edges.
Box normalised(const DrawingElement& e)
{
    const QPointF s = e.startPoint();
    const QPointF n = e.endPoint();
    return {std::min(s.x(), n.x()), std::min(s.y(), n.y()), std::max(s.x(), n.x()),
            std::max(s.y(), n.y())};
}

bool onRectangle(const DrawingElement& e, QPointF p)
{
    const Box b = normalised(e);
    // Both ranges are widened by the tolerance, so the bands meet in full squares at the corners.
    // A rectangle from (0,0) to (100,50) is hit at (-5,-5) but not at (50,25), which is 25 from
    // the nearest edge. When a side is at most 16 long, the bands from its two ends meet and the
    // inside is hit too.
    const bool alongVertical = p.y() >= b.top - tolerance && p.y() <= b.bottom + tolerance;
    const bool alongHorizontal = p.x() >= b.left - tolerance && p.x() <= b.right + tolerance;
    return (alongVertical && (std::abs(p.x() - b.left) <= tolerance || std::abs(p.x() - b.right) <= tolerance))
        || (alongHorizontal && (std::abs(p.y() - b.top) <= tolerance || std::abs(p.y() - b.bottom) <= tolerance));
}

bool onEllipse(const DrawingElement& e, QPointF p)
{
    const Box b = normalised(e);
    const double a = (b.right - b.left) / 2;
    const double h = (b.bottom - b.top) / 2;
    // A flat ellipse is painted as a line (or a dot); the normalised distance
    // below would divide by zero and accept the whole surface.
    if (a <= 0 || h <= 0) {
        const QPointF from(b.left, b.top);
        const QPointF to(b.right, b.bottom);
        return from == to ? within(p, from, tolerance) : distanceToSegment(p, from, to) <= tolerance;
    }
    // Scaling by the half axes turns the ellipse into a unit circle, with d = 1 on the outline.
    // The tolerance is scaled by the shorter half axis: with a = 100 and h = 40 the band is 0.2,
    // so hits run from 0.8 to 1.2, which is 8 pixels along the short axis and 20 along the long
    // one. With a half axis of 8 or less the band reaches 1 and the centre is a hit as well.
    const double cx = b.left + a;
    const double cy = b.top + h;
    const double nx = (p.x() - cx) / a;
    const double ny = (p.y() - cy) / h;
    const double d = std::sqrt(nx * nx + ny * ny);
    const double band = tolerance / std::min(a, h);
    return d >= 1 - band && d <= 1 + band;
}

bool onArrow(const DrawingElement& e, QPointF p)
{
    const QPointF from = e.startPoint();
    const QPointF to = e.endPoint();
    // An arrow without length has no direction to project on. The coordinates are compared one by
    // one because QPointF's == also accepts nearly equal points.
    if (from.x() == to.x() && from.y() == to.y())
        return false;
    return distanceToSegment(p, from, to) <= tolerance;
}

bool onStroke(const DrawingElement& e, QPointF p)
{
    const auto& path = e.pathPoints();
    if (!path || path->isEmpty())
        return false;
    // The points come first because a path of a single point has no segment and can only be hit
    // here.
    for (QPointF point : *path) {
        if (within(p, point, tolerance))
            return true;
    }
    for (qsizetype i = 1; i < path->size(); ++i) {
        const QPointF a = path->at(i - 1);
        const QPointF b = path->at(i);
        // Repeated points form a segment of zero length, which distanceToSegment cannot take; the
        // point itself was tested above.
        if (a.x() == b.x() && a.y() == b.y())
            continue;
        if (distanceToSegment(p, a, b) <= tolerance)
            return true;
    }
    return false;
}

bool onMosaic(const DrawingElement& e, QPointF p)
{
    const auto& path = e.pathPoints();
    if (!path || path->isEmpty())
        return false;
    // The reach grows with the stroke's cell size instead of using the fixed tolerance: a cell of
    // 10 would give 20. Only the points are tested, not the segments between them.
    const double reach = 2 * mosaicCellSize(e.strokeWidth());
    return std::any_of(path->begin(), path->end(), [&](QPointF point) { return within(p, point, reach); });
}

bool onText(const DrawingElement& e, QPointF p)
{
    const auto& text = e.text();
    if (!text || text->isEmpty())
        return false;
    const QPointF topLeft = e.startPoint();
    // Above or left of the text needs no layout.
    if (p.x() < topLeft.x() || p.y() < topLeft.y())
        return false;
    const QSizeF size = e.textLayoutSize();
    // The box comes from the text layout, not from the end point. Right and bottom edges are
    // exclusive, so a text at x = 10 that is 30 wide is hit up to but not including 40.
    return p.x() < topLeft.x() + size.width() && p.y() < topLeft.y() + size.height();
}

// For an arrow, topLeft stands for the start point and bottomRight for the end point, wherever
// they lie on the surface.
constexpr std::array<ResizeHandle, 2> arrowHandles = {ResizeHandle::topLeft, ResizeHandle::bottomRight};
// Corners before edge centres, so a small ellipse's corners stay reachable.
constexpr std::array<ResizeHandle, 8> circleHandles = {
    ResizeHandle::topLeft,    ResizeHandle::topRight,     ResizeHandle::bottomLeft,
    ResizeHandle::bottomRight, ResizeHandle::topCenter,   ResizeHandle::bottomCenter,
    ResizeHandle::centerLeft, ResizeHandle::centerRight,
};

// The square is half open: a handle at x = 100 accepts 94 up to but not including 106.
bool inHandleBox(QPointF handle, QPointF p)
{
    constexpr double half = DrawingUtils::handleHalfSize;
    return handle.x() - half <= p.x() && p.x() < handle.x() + half && handle.y() - half <= p.y()
        && p.y() < handle.y() + half;
}

template <std::size_t N>
std::optional<ResizeHandle> firstHandleAt(const DrawingElement& e, QPointF p,
                                          const std::array<ResizeHandle, N>& order)
{
    // On a small element the squares overlap, so the order of the array decides which handle is
    // grabbed.
    for (ResizeHandle handle : order) {
        if (inHandleBox(DrawingUtils::handlePosition(e, handle), p))
            return handle;
    }
    return std::nullopt;
}

}  // namespace

bool DrawingUtils::isPointOnElementBorder(const DrawingElement& element, QPointF point)
{
    switch (element.type()) {
    case DrawingType::rectangle: return onRectangle(element, point);
    case DrawingType::circle: return onEllipse(element, point);
    case DrawingType::arrow: return onArrow(element, point);
    case DrawingType::draw: return onStroke(element, point);
    case DrawingType::mosaic: return onMosaic(element, point);
    case DrawingType::text: return onText(element, point);
    }
    return false;
}

// Uses start and end as stored, without sorting them. After a drag across the opposite corner,
// with start (50,50) and end (10,10), topLeft sits at (50,50). The handle being dragged thus keeps
// its identity when the element flips over.
QPointF DrawingUtils::handlePosition(const DrawingElement& element, ResizeHandle handle)
{
    const QPointF s = element.startPoint();
    const QPointF e = element.endPoint();
    const double cx = (s.x() + e.x()) / 2;
    const double cy = (s.y() + e.y()) / 2;
    switch (handle) {
    case ResizeHandle::topLeft: return {s.x(), s.y()};
    case ResizeHandle::topCenter: return {cx, s.y()};
    case ResizeHandle::topRight: return {e.x(), s.y()};
    case ResizeHandle::centerLeft: return {s.x(), cy};
    case ResizeHandle::centerRight: return {e.x(), cy};
    case ResizeHandle::bottomLeft: return {s.x(), e.y()};
    case ResizeHandle::bottomCenter: return {cx, e.y()};
    case ResizeHandle::bottomRight: return {e.x(), e.y()};
    }
    return s;
}

std::optional<ResizeHandle> DrawingUtils::getResizeHandle(const DrawingElement& element, QPointF point)
{
    switch (element.type()) {
    case DrawingType::arrow: return firstHandleAt(element, point, arrowHandles);
    case DrawingType::rectangle:
    case DrawingType::mosaic: return firstHandleAt(element, point, allResizeHandles);
    case DrawingType::circle: return firstHandleAt(element, point, circleHandles);
    // These kinds offer no handles, so they can be moved but not resized by the pointer.
    case DrawingType::draw:
    case DrawingType::text: return std::nullopt;
    }
    return std::nullopt;
}

// Adds delta to the coordinates as they are, so delta must be in the element's own space; a caller
// holding relative elements has to scale a pixel distance first.
DrawingElement DrawingUtils::moveElement(const DrawingElement& element, QPointF delta)
{
    DrawingElementChanges changes;
    changes.startPoint = element.startPoint() + delta;
    changes.endPoint = element.endPoint() + delta;
    // Strokes carry their shape in the path, so shifting only start and end would leave the drawn
    // line behind. A stroke without a path still has its two end points moved.
    const bool stroke = element.type() == DrawingType::draw || element.type() == DrawingType::mosaic;
    if (stroke && element.pathPoints()) {
        PointList moved;
        moved.reserve(element.pathPoints()->size());
        for (QPointF p : *element.pathPoints())
            moved.append(p + delta);
        changes.pathPoints = std::move(moved);
    }
    return element.copyWith(changes);
}

DrawingElement DrawingUtils::resizeElement(const DrawingElement& element, ResizeHandle handle,
                                           QPointF p)
{
    const QPointF s = element.startPoint();
    const QPointF e = element.endPoint();
    switch (element.type()) {
    case DrawingType::draw: return element;
    case DrawingType::arrow:
        if (handle == ResizeHandle::topLeft)
            return element.copyWith({.startPoint = p});
        if (handle == ResizeHandle::bottomRight)
            return element.copyWith({.endPoint = p});
        return element;
    case DrawingType::rectangle:
    case DrawingType::circle:
    case DrawingType::mosaic:
    case DrawingType::text: break;
    }
    QPointF start = s;
    QPointF end = e;
    // Corner handles set one x and one y, edge centres a single coordinate. With start (10,10) and
    // end (50,40), dragging topRight to (70,5) gives start (10,5) and end (70,40). Nothing stops
    // start from passing end, which is why the hit tests sort the corners themselves.
    switch (handle) {
    case ResizeHandle::topLeft: start = p; break;
    case ResizeHandle::topCenter: start.setY(p.y()); break;
    case ResizeHandle::topRight: start.setY(p.y()); end.setX(p.x()); break;
    case ResizeHandle::centerLeft: start.setX(p.x()); break;
    case ResizeHandle::centerRight: end.setX(p.x()); break;
    case ResizeHandle::bottomLeft: start.setX(p.x()); end.setY(p.y()); break;
    case ResizeHandle::bottomCenter: end.setY(p.y()); break;
    case ResizeHandle::bottomRight: end = p; break;
    }
    return element.copyWith({.startPoint = start, .endPoint = end});
}

}  // namespace kestrum::app
