/*
 * Draws annotation elements with QPainter and works out the rectangle each one may touch. paint
 * walks the finished list from bottom to top, drops elements whose paintedBounds miss the clip,
 * and hands the rest to _paintElement, which picks a drawing routine by type; the element in
 * progress comes last, on top. The routines and paintedBounds share constants such as handleSize
 * and textFramePadding, so a routine that reaches further needs a matching change in
 * paintedBounds, or partial repaints leave cut edges and stale pixels. Each routine sets its own
 * pen and brush, and paint restores the caller's painter state at the end.
 */
#include "features/editor/drawing_painter.h"

#include "features/editor/annotation_text_layout.h"
#include "features/editor/mosaic_grid.h"

#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <cmath>

namespace kestrum::app {

namespace {

// Flat caps and mitred joins give rectangles sharp corners. The arrow shaft and the freehand path
// start from this pen too, but switch their own copy to round caps.
QPen strokePen(const DrawingElement& e)
{
    QPen pen(e.strokeColor(), static_cast<qreal>(e.strokeWidth()));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// The corners stay in the order they were dragged: start (50, 40) and end (10, 20) give a width of
// -40 and a height of -20. Code that needs a proper rectangle has to normalise it.
QRectF spannedRect(const DrawingElement& e) { return QRectF(e.startPoint(), e.endPoint()); }

// The empty list is static so that a reference to it outlives the call; callers can loop over the
// result without asking whether the element has points.
const PointList& pointsOf(const DrawingElement& e)
{
    static const PointList none;
    return e.pathPoints() ? *e.pathPoints() : none;
}

// Moves a rectangle by less than one device pixel so that its 1-pixel
// outline covers whole device pixels instead of smearing over two, at any
// device pixel ratio. Rotated or sheared painters get the rectangle as it is.
QRectF crispOutline(const QPainter& canvas, const QRectF& rect)
{
    const QTransform device = canvas.deviceTransform();
    // Mirrored and zero scales are turned away along with rotation and shear, so the inverse taken
    // below exists and the snapping only deals with positive scales.
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0)
        return rect;
    const auto snap = [](double at, double scale) {
        // A line of odd device width is crisp centred on a pixel's middle,
        // one of even width on a pixel boundary.
        const bool odd = static_cast<long>(std::lround(scale)) % 2 == 1;
        // At scale 1 a device position of 10.3 becomes 10.5, the middle of pixel 10; at scale 2
        // the line is two pixels wide and 10.3 becomes 10, a boundary.
        return odd ? std::floor(at) + 0.5 : std::round(at);
    };
    // Only the top left corner is snapped and the size is kept. The right and bottom edges
    // therefore line up as well when size times scale is whole, as with 8 × 1.5 = 12.
    const QPointF topLeft = device.map(rect.topLeft());
    const QPointF snapped(snap(topLeft.x(), device.m11()), snap(topLeft.y(), device.m22()));
    const QPointF back = device.inverted().map(snapped);
    return QRectF(back, rect.size());
}

}  // namespace

void DrawingPainter::paint(QPainter& canvas, QSizeF) const
{
    const std::optional<QRectF> clip =
        canvas.hasClipping() ? std::optional<QRectF>(canvas.clipBoundingRect()) : std::nullopt;
    // An element with nothing to draw, such as an empty text, has a null rectangle, which
    // intersects nothing, so it is passed over here as well.
    const auto visible = [&clip](const DrawingElement& e) { return !clip || paintedBounds(e).intersects(*clip); };
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setRenderHint(QPainter::TextAntialiasing);
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (visible(elements.at(i)))
            _paintElement(canvas, elements.at(i), selectedIndex == i, i);
    }
    // The element in progress has no place in the list. Without an index it can't be mistaken for
    // the text open in the editor, and it is never shown as selected.
    if (currentElement && visible(*currentElement))
        _paintElement(canvas, *currentElement, false, std::nullopt);
    canvas.restore();
}

QRectF DrawingPainter::paintedBounds(const DrawingElement& e)
{
    // The points' box grown by a distance; nothing without points.
    const auto around = [](const PointList& points, double by) {
        if (points.isEmpty())
            return QRectF();
        double left = points.first().x(), right = left, top = points.first().y(), bottom = top;
        for (const QPointF& p : points) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        return QRectF(QPointF(left - by, top - by), QPointF(right + by, bottom + by));
    };
    const auto grown = [](const QRectF& r, double by) { return r.adjusted(-by, -by, by, by); };
    // One pixel more than the geometry for antialiasing, plus half a handle.
    const double margin = 1 + handleSize / 2 + 1;
    const double w = std::max(e.strokeWidth(), 0);
    // Normalised because an element dragged up or left has a negative size, which growing by a
    // margin would not enlarge properly.
    const QRectF span = QRectF(e.startPoint(), e.endPoint()).normalized();
    switch (e.type()) {
    case DrawingType::rectangle:
    case DrawingType::circle:
        return grown(span, w / 2 + margin);
    case DrawingType::arrow: {
        // The head reaches sideways at most 0.3 of its length, which is at
        // most twice the larger of 3 × width and 12, plus its outline.
        const double head = 2 * std::max(3 * w, 12.0);
        // For a width of 4 the head counts as 24 long, so this allows 7.2 + 1.2 = 8.4 sideways,
        // more than the shaft's 2, and then adds the margin.
        return grown(span, std::max(w / 2, 0.3 * head + std::max(0.3 * w, 1.0)) + margin);
    }
    case DrawingType::draw:
        // The curves of strokePath stay inside the box of their points, so only the line's
        // thickness is added: half the stroke, or 4, half the selection indicator, if that is
        // more.
        return around(pointsOf(e), std::max(w / 2, 4.0) + margin);
    case DrawingType::mosaic: {
        // The path indicator, the grey preview cells around each point, and
        // the cells themselves.
        const double edge = mosaicCellSize(e.strokeWidth());
        QRectF bounds = around(pointsOf(e), 3 * edge + margin);
        for (const MosaicBlockRef& block : e.mosaicBlocks().value_or(MosaicBlockList{})) {
            // Uniting with a null rectangle yields the other one, so blocks count even when the
            // element has no points.
            if (block)
                bounds |= grown(QRectF(block->position, QSizeF(0, 0)), block->size / 2 + 1);
        }
        return bounds;
    }
    case DrawingType::text: {
        if (!e.text() || e.text()->isEmpty())
            return QRectF();
        // The natural layout is at least as high as the painted one.
        QSizeF size = e.textLayoutSize();
        size = size.expandedTo(QSizeF(e.textWidth().value_or(0), e.textHeight().value_or(0)));
        return grown(QRectF(e.startPoint(), size), textFramePadding + 2 + margin);
    }
    }
    // Every case above returns, so this serves only a type value that matches none of them.
    return QRectF();
}

bool DrawingPainter::shouldRepaint(const DrawingPainter& old) const
{
    // The comparison of has_value comes first, so both sides hold an element by the time they are
    // dereferenced.
    const bool sameCurrent = old.currentElement.has_value() == currentElement.has_value()
                             && (!currentElement || *old.currentElement == *currentElement);
    // The lists are compared by shared storage, not by content. That is quick however many
    // elements there are, and an equal but separate list merely costs a repaint.
    return !(old.elements.isSharedWith(elements) && sameCurrent && old.selectedIndex == selectedIndex
             && old.showSelectionHandles == showSelectionHandles && old.editingTextIndex == editingTextIndex);
}

void DrawingPainter::_paintElement(QPainter& canvas, const DrawingElement& e, bool selected,
                                   std::optional<qsizetype> index) const
{
    // Shapes and paths are decorated only while handles are shown. Text gets the plain selected
    // flag below, so its frame stays even with handles switched off.
    const bool decorate = selected && showSelectionHandles;
    switch (e.type()) {
    case DrawingType::rectangle:
        _drawRectangle(canvas, e, decorate);
        break;
    case DrawingType::circle:
        _drawCircle(canvas, e, decorate);
        break;
    case DrawingType::arrow:
        _drawArrow(canvas, e.startPoint(), e.endPoint(), strokePen(e));
        if (decorate)
            _drawArrowSelectionHandles(canvas, e.startPoint(), e.endPoint());
        break;
    case DrawingType::draw:
        _drawPath(canvas, pointsOf(e), strokePen(e));
        if (decorate)
            _drawPathSelectionIndicator(canvas, pointsOf(e));
        break;
    case DrawingType::mosaic:
        _drawMosaic(canvas, e, decorate);
        break;
    case DrawingType::text:
        if (!editingTextIndex || !index || *index != *editingTextIndex)
            _paintText(canvas, e, selected);
        break;
    }
}

void DrawingPainter::_drawRectangle(QPainter& canvas, const DrawingElement& e, bool decorate) const
{
    canvas.setPen(strokePen(e));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(spannedRect(e));
    if (decorate)
        _drawSelectionHandles(canvas, spannedRect(e));
}

void DrawingPainter::_drawCircle(QPainter& canvas, const DrawingElement& e, bool decorate) const
{
    canvas.setPen(strokePen(e));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawEllipse(spannedRect(e).normalized());
    if (decorate)
        _drawSelectionHandles(canvas, spannedRect(e));
}

// The head grows with the shaft up to a length of 200 and then stays at twice its base size. Width
// 3 and length 100 give 12 × 1.5 = 18; length 200 or more gives 24.
double DrawingPainter::arrowHeadLength(double length, double strokeWidth)
{
    return std::max(3 * strokeWidth, 12.0) * std::min(length / 200 + 1, 2.0);
}

void DrawingPainter::_drawArrow(QPainter& canvas, QPointF start, QPointF end, const QPen& pen)
{
    const QPointF d = end - start;
    const double length = std::hypot(d.x(), d.y());
    // Written as a negation so that a NaN length is rejected together with arrows shorter than 5.
    if (!(length >= 5))
        return;
    const double w = pen.widthF();
    const double theta = std::atan2(d.y(), d.x());
    const double head = arrowHeadLength(length, w);
    const QPointF direction(std::cos(theta), std::sin(theta));

    QPen shaft = pen;
    shaft.setCapStyle(Qt::RoundCap);
    canvas.setPen(shaft);
    // The shaft stops short so that its round cap doesn't stick out past the tip. From (0, 0) to
    // (100, 0) at width 4 the head is 18, the line ends at 94.6 and its cap at 96.6.
    canvas.drawLine(start, end - 0.3 * head * direction);

    // Both rear corners lie a head's length from the tip, turned by this angle to either side of
    // the shaft. In the same example they land near (82.8, 5.2) and (82.8, -5.2).
    const double phi = std::atan(0.3);
    QPainterPath triangle;
    triangle.moveTo(end);
    triangle.lineTo(end - head * QPointF(std::cos(theta - phi), std::sin(theta - phi)));
    triangle.lineTo(end - head * QPointF(std::cos(theta + phi), std::sin(theta + phi)));
    triangle.closeSubpath();
    QPen outline(pen.color(), std::max(0.3 * w, 1.0));
    outline.setJoinStyle(Qt::RoundJoin);
    canvas.setPen(outline);
    canvas.setBrush(pen.color());
    canvas.drawPath(triangle);
    canvas.setBrush(Qt::NoBrush);
}

QPainterPath DrawingPainter::strokePath(const PointList& points)
{
    QPainterPath path;
    if (points.size() < 2)
        return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        if (i == points.size() - 1)
            path.lineTo(points.at(i));
        else
            path.quadTo(points.at(i), (points.at(i) + points.at(i + 1)) / 2);
    }
    return path;
}

void DrawingPainter::_drawPath(QPainter& canvas, const PointList& points, const QPen& pen)
{
    // A single point leaves no mark.
    if (points.size() < 2)
        return;
    QPen round = pen;
    round.setCapStyle(Qt::RoundCap);
    round.setJoinStyle(Qt::RoundJoin);
    canvas.setPen(round);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(strokePath(points));
}

void DrawingPainter::_drawPathSelectionIndicator(QPainter& canvas, const PointList& points)
{
    const QPainterPath path = strokePath(points);
    if (path.isEmpty())
        return;
    QColor indicator = QColor::fromRgba(blue);
    indicator.setAlphaF(0.3f);
    // Half of this width is the 4 that paintedBounds allows for; change both together.
    QPen pen(indicator, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(path);
}

void DrawingPainter::_drawMosaic(QPainter& canvas, const DrawingElement& e, bool decorate) const
{
    static const MosaicBlockList noBlocks;
    // An element without blocks passes the empty list, which makes _drawMosaicPath show its grey
    // preview.
    _drawMosaicPath(canvas, pointsOf(e), e.strokeWidth(), e.mosaicBlocks() ? *e.mosaicBlocks() : noBlocks);
    if (decorate)
        _drawPathSelectionIndicator(canvas, pointsOf(e));
}

void DrawingPainter::_drawMosaicPath(QPainter& canvas, const PointList& points, int strokeWidth,
                                     const MosaicBlockList& blocks)
{
    if (points.isEmpty() && blocks.isEmpty())
        return;
    // Each cell is filled, then outlined 0.5 wide on its edge. The outline's
    // inner half lies on the cell's own fill, so two plain rectangle fills
    // give the same pixels: the outline's colour over the cell grown by a
    // quarter pixel, then the fill over the cell. Rectangle fills are far
    // cheaper than stroking thousands of outlines.
    const auto cell = [&canvas](const QRectF& square, const QColor& fill, const QColor& outline) {
        constexpr double half = 0.25;
        canvas.fillRect(square.adjusted(-half, -half, half, half), outline);
        canvas.fillRect(square, fill);
    };
    // Once there are blocks they alone are drawn, and the points no longer matter.
    if (!blocks.isEmpty()) {
        for (const MosaicBlockRef& block : blocks) {
            if (!block)
                continue;
            // A block's position is its centre: size 10 at (30, 30) covers 25 to 35 both ways.
            const QRectF square(block->position.x() - block->size / 2, block->position.y() - block->size / 2,
                                block->size, block->size);
            QColor edge = block->color;
            // Scales the block's own opacity, so a translucent block gets a correspondingly
            // fainter edge.
            edge.setAlphaF(0.7f * edge.alphaF());
            cell(square, block->color, edge);
        }
        return;
    }

    // No cells yet: a grey preview on the grid the cells will take. Here the
    // outline is opaque, so its inner half shows over the fill.
    const double edge = mosaicCellSize(strokeWidth);
    const QColor light = QColor::fromRgba(lightGrey);
    const QColor medium = QColor::fromRgba(mediumGrey);
    // Nearby points share most of their surrounding cells; the keys keep a long stroke from
    // filling the same cell again and again.
    QSet<QString> drawn;
    for (const QPointF& p : points) {
        for (const MosaicCell& c : mosaicCellsAround(p, edge)) {
            const QString key = c.key();
            if (drawn.contains(key))
                continue;
            drawn.insert(key);
            // The grid starts at the coordinate origin, not at the stroke: with an edge of 10,
            // cell (3, 2) covers x 30 to 40 and y 20 to 30.
            const QRectF square(c.i * edge, c.j * edge, edge, edge);
            canvas.fillRect(square.adjusted(-0.25, -0.25, 0.25, 0.25), medium);
            canvas.fillRect(square.adjusted(0.25, 0.25, -0.25, -0.25), light);
        }
    }
}

void DrawingPainter::_paintText(QPainter& canvas, const DrawingElement& e, bool selected)
{
    if (!e.text() || e.text()->isEmpty())
        return;
    const AnnotationTextLayout layout = paintedText(*e.text(), e.strokeWidth(), e.textWidth());
    if (selected) {
        // Width and height fall back separately, so a text with only a stored width is framed at
        // that width and at its laid-out height.
        const double w = e.textWidth().value_or(layout.size().width());
        const double h = e.textHeight().value_or(layout.size().height());
        const QPointF corner = e.startPoint();
        // The extra half pixel puts the 1-pixel line wholly outside the padding. A text of 80 × 20
        // at (100, 50) gets a frame at (95.5, 45.5) of 89 × 29, whose left line covers 95 to 96
        // and leaves 4 clear.
        const QRectF frame(corner.x() - textFramePadding - 0.5, corner.y() - textFramePadding - 0.5,
                           w + 2 * textFramePadding + 1, h + 2 * textFramePadding + 1);
        canvas.setPen(QPen(QColor::fromRgba(blue), 1));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRoundedRect(frame, 2, 2);
    }
    layout.draw(canvas, e.startPoint(), e.strokeColor());
}

void DrawingPainter::_drawHandle(QPainter& canvas, QPointF centre)
{
    const QRectF square = crispOutline(canvas, QRectF(centre.x() - handleSize / 2, centre.y() - handleSize / 2,
                                                      handleSize, handleSize));
    canvas.setPen(QPen(QColor::fromRgba(blue), 1));
    canvas.setBrush(QColor::fromRgba(white));
    canvas.drawRect(square);
    canvas.setBrush(Qt::NoBrush);
}

void DrawingPainter::_drawSelectionHandles(QPainter& canvas, const QRectF& rect)
{
    // The rectangle arrives with its corners in drag order; afterwards the four corners and four
    // edge midpoints carry their true names.
    const QRectF r = rect.normalized();
    const double cx = r.center().x(), cy = r.center().y();
    for (const QPointF& p : {r.topLeft(), QPointF(cx, r.top()), r.topRight(), QPointF(r.left(), cy),
                             QPointF(r.right(), cy), r.bottomLeft(), QPointF(cx, r.bottom()), r.bottomRight()})
        _drawHandle(canvas, p);
}

// An arrow is defined by its two ends alone, so it gets no handles around its box.
void DrawingPainter::_drawArrowSelectionHandles(QPainter& canvas, QPointF start, QPointF end)
{
    _drawHandle(canvas, start);
    _drawHandle(canvas, end);
}

}  // namespace kestrum::app
