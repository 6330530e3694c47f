#pragma once

#include "features/editor/drawing_element.h"

#include <QPointF>
#include <QRectF>

#include <optional>

namespace kestrum::app {

// Converts between absolute coordinates (logical pixels of the editor's
// surface) and coordinates relative to the image rectangle (fractions of its
// width and height from its top-left corner). Both directions clamp: a pointer
// outside the image lands on its nearest edge, and a stored value outside 0..1
// shows on the edge while staying as stored. Without bounds (before the image
// has been laid out) everything passes through unchanged.
class CoordinateTransformer {
public:
    using Bounds = std::optional<QRectF>;

    static QPointF absoluteToRelative(QPointF point, const Bounds& bounds = std::nullopt);
    static QPointF relativeToAbsolute(QPointF point, const Bounds& bounds = std::nullopt);

    // Points, path points and mosaic blocks are converted (a block's size
    // scales with the image width only); widths and text sizes stay logical
    // pixels. Without bounds the result is the given record itself.
    static DrawingElement convertElementToAbsolute(const DrawingElement& element,
                                                   const Bounds& bounds = std::nullopt);
    static DrawingElement convertElementToRelative(const DrawingElement& element,
                                                   const Bounds& bounds = std::nullopt);
    // Every element of a list, in the same order.
    static DrawingElementList convertElementsToAbsolute(const DrawingElementList& elements,
                                                        const Bounds& bounds = std::nullopt);

    CoordinateTransformer() = delete;
};

}  // namespace kestrum::app
