#pragma once

#include "features/editor/drawing_element.h"
#include "features/editor/resize_handle.h"

#include <QPointF>

#include <optional>

namespace kestrum::app {

// The editor's geometry: what a pointer touches and what an element looks
// like after a move or a handle drag. Hit tests and resizing take absolute
// elements (logical pixels); moving works in whatever space its inputs share.
class DrawingUtils {
public:
    // How far from a line a pointer still touches it.
    static constexpr double edgeTolerance = 8;
    // Half the edge of the square in which a handle can be grabbed.
    static constexpr double handleHalfSize = 6;

    // Whether the pointer is on the element: near a shape's outline, an
    // arrow's shaft or a stroke, near a mosaic stroke's points, or inside a
    // text. The inside of a rectangle or an ellipse is not a hit.
    static bool isPointOnElementBorder(const DrawingElement& element, QPointF point);

    // The handle under the pointer, for rectangle, circle, arrow and mosaic
    // elements; the first match in each kind's own order wins.
    static std::optional<ResizeHandle> getResizeHandle(const DrawingElement& element, QPointF point);

    // Where a handle of a rectangle, circle or mosaic element sits.
    static QPointF handlePosition(const DrawingElement& element, ResizeHandle handle);

    // The element shifted by delta; strokes take their path along.
    static DrawingElement moveElement(const DrawingElement& element, QPointF delta);

    // The element with the handle dragged to point. Freehand strokes, and
    // arrow handles other than tail (topLeft) and head (bottomRight), give the
    // element back unchanged. No minimum size and no normalisation.
    static DrawingElement resizeElement(const DrawingElement& element, ResizeHandle handle,
                                        QPointF point);

    DrawingUtils() = delete;
};

}  // namespace kestrum::app
