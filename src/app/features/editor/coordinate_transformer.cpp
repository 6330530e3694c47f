/*
 * Maps points between surface pixels and fractions of the image rectangle, one by one, per element
 * or per list. Both directions of an element conversion share one routine, convert, which takes a
 * point rule and a size rule as function pointers and builds the result with copyWith. Missing
 * bounds are dealt with in the public methods, so the helpers can count on having a rectangle.
 */
#include "features/editor/coordinate_transformer.h"

#include <algorithm>

namespace kestrum::app {

namespace {

// std::clamp's order of checks, written out so that a degenerate range never
// trips its precondition.
double clampInto(double value, double low, double high)
{
    // If low exceeds high the result is high, where std::clamp would have undefined behaviour.
    return std::min(std::max(value, low), high);
}

// An image laid out with no extent yet would make every fraction 0/0; such a
// point sits at the rectangle's edge instead, so no NaN ever gets stored.
double fraction(double offset, double extent)
{
    return extent > 0 ? offset / extent : 0.0;
}

QPointF toRelative(QPointF p, const QRectF& r)
{
    // Clamping comes before the division, which keeps the fraction in 0..1: with left 100 and
    // width 200, x = 150 gives 0.25, while x = 350 becomes 300 and gives 1.0.
    const double x = clampInto(p.x(), r.left(), r.right());
    const double y = clampInto(p.y(), r.top(), r.bottom());
    return {fraction(x - r.left(), r.width()), fraction(y - r.top(), r.height())};
}

double sizeToRelative(double size, const QRectF& r)
{
    // Not clamped, unlike the points: a size wider than the image gives a fraction above 1.
    return fraction(size, r.width());
}

QPointF toAbsolute(QPointF p, const QRectF& r)
{
    const double x = clampInto(p.x(), 0.0, 1.0);
    const double y = clampInto(p.y(), 0.0, 1.0);
    return {x * r.width() + r.left(), y * r.height() + r.top()};
}

double sizeToAbsolute(double size, const QRectF& r)
{
    // Reverses sizeToRelative for a positive width: 20 pixels on a width of 200 are stored as 0.1
    // and come back as 20.
    return size * r.width();
}

using PointRule = QPointF (*)(QPointF, const QRectF&);
using SizeRule = double (*)(double, const QRectF&);

DrawingElement convert(const DrawingElement& e, const QRectF& r, PointRule rule, SizeRule sizeRule)
{
    DrawingElementChanges changes;
    changes.startPoint = rule(e.startPoint(), r);
    changes.endPoint = rule(e.endPoint(), r);
    // An absent path stays unset in the changes, and copyWith then leaves it absent.
    if (const auto& path = e.pathPoints()) {
        PointList points;
        points.reserve(path->size());
        for (QPointF p : *path)
            points.append(rule(p, r));
        changes.pathPoints = std::move(points);
    }
    if (const auto& blocks = e.mosaicBlocks()) {
        MosaicBlockList converted;
        converted.reserve(blocks->size());
        for (const MosaicBlockRef& b : *blocks)
            converted.append(makeMosaicBlock(rule(b->position, r), b->color, sizeRule(b->size, r)));
        changes.mosaicBlocks = std::move(converted);
    }
    return e.copyWith(changes);
}

}  // namespace

QPointF CoordinateTransformer::absoluteToRelative(QPointF point, const Bounds& bounds)
{
    return bounds ? toRelative(point, *bounds) : point;
}

QPointF CoordinateTransformer::relativeToAbsolute(QPointF point, const Bounds& bounds)
{
    return bounds ? toAbsolute(point, *bounds) : point;
}

DrawingElement CoordinateTransformer::convertElementToAbsolute(const DrawingElement& element,
                                                               const Bounds& bounds)
{
    if (!bounds)
        return element;
    return convert(element, *bounds, toAbsolute, sizeToAbsolute);
}

DrawingElement CoordinateTransformer::convertElementToRelative(const DrawingElement& element,
                                                               const Bounds& bounds)
{
    if (!bounds)
        return element;
    return convert(element, *bounds, toRelative, sizeToRelative);
}

DrawingElementList CoordinateTransformer::convertElementsToAbsolute(const DrawingElementList& elements,
                                                                    const Bounds& bounds)
{
    DrawingElementList absolute;
    absolute.reserve(elements.size());
    for (const DrawingElement& e : elements)
        absolute.append(convertElementToAbsolute(e, bounds));
    return absolute;
}

}  // namespace kestrum::app
