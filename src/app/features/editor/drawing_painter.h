#pragma once

#include "features/editor/drawing_element.h"

#include <QColor>
#include <QSizeF>

#include <optional>

class QPainter;
class QPainterPath;
class QPen;
class QRectF;

namespace kestrum::app {

// Paints the annotations of the editor over the displayed image, in absolute
// coordinates (logical pixels of the editor surface). A plain value: the
// editor builds a new one for every rebuild and asks shouldRepaint whether the
// surface must be painted again; nothing is kept between frames.
class DrawingPainter {
public:
    static constexpr QRgb blue = 0xFF2196F3;
    static constexpr QRgb white = 0xFFFFFFFF;
    static constexpr QRgb lightGrey = 0xFFBDBDBD;
    static constexpr QRgb mediumGrey = 0xFF9E9E9E;
    // Edge of a selection handle.
    static constexpr double handleSize = 8;
    // Space between a selected text and its frame.
    static constexpr double textFramePadding = 4;

    // The finished annotations, bottom first.
    DrawingElementList elements;
    // The annotation being drawn, painted on top.
    std::optional<DrawingElement> currentElement;
    std::optional<qsizetype> selectedIndex;
    // Whether handles and path indicators of the selected element show.
    bool showSelectionHandles = true;
    // The text open in the inline editor: the field shows it, so it is left out.
    std::optional<qsizetype> editingTextIndex;

    // Paints everything. When the canvas clips (a partial repaint), elements
    // that lie wholly outside the clip are passed over.
    void paint(QPainter& canvas, QSizeF size = {}) const;

    // Where an element (absolute coordinates) can leave pixels, selected or
    // not: what a partial repaint must cover when the element changes.
    static QRectF paintedBounds(const DrawingElement& element);

    // False only when nothing that paint reads can differ: the very same
    // element list, an equal current element and the same selection state.
    bool shouldRepaint(const DrawingPainter& old) const;

    // Length of an arrow's head for a shaft of the given length and width.
    static double arrowHeadLength(double length, double strokeWidth);
    // The freehand path through points: straight to the last point, and
    // quadratic curves through the midpoints in between. Empty below two points.
    static QPainterPath strokePath(const PointList& points);

private:
    void _paintElement(QPainter& canvas, const DrawingElement& e, bool selected,
                      std::optional<qsizetype> index) const;
    void _drawRectangle(QPainter& canvas, const DrawingElement& e, bool selected) const;
    void _drawCircle(QPainter& canvas, const DrawingElement& e, bool selected) const;
    static void _drawArrow(QPainter& canvas, QPointF start, QPointF end, const QPen& pen);
    static void _drawPath(QPainter& canvas, const PointList& points, const QPen& pen);
    void _drawMosaic(QPainter& canvas, const DrawingElement& e, bool selected) const;
    static void _drawMosaicPath(QPainter& canvas, const PointList& points, int strokeWidth,
                               const MosaicBlockList& blocks);
    static void _paintText(QPainter& canvas, const DrawingElement& e, bool selected);
    static void _drawSelectionHandles(QPainter& canvas, const QRectF& rect);
    static void _drawArrowSelectionHandles(QPainter& canvas, QPointF start, QPointF end);
    static void _drawPathSelectionIndicator(QPainter& canvas, const PointList& points);
    static void _drawHandle(QPainter& canvas, QPointF centre);
};

}  // namespace kestrum::app
