#pragma once

#include "features/editor/drawing_painter.h"

#include <QImage>

#include <functional>
#include <optional>

class QPainter;

namespace kestrum::app {

// Keeps the finished annotations rasterised between frames. A frame while a
// shape is drawn, or while the selected one is moved or resized, then costs
// two image blits plus the live element, instead of stroking every
// annotation again: the annotations under the selected one form one layer,
// those over it another, and the selected and current elements are painted
// live between and on top. A layer whose annotations only gained new ones on
// top paints just the new ones; any other change paints it afresh.
//
// Text is blended with what lies under it (gamma-corrected edges), so a
// text can only be rasterised ahead onto the opaque backdrop it will be seen
// on: the layer under the selection starts with the backdrop when one is
// given, and a layer that would hold a text over transparency is painted
// directly instead. The result matches DrawingPainter::paint over the same
// backdrop to within rounding of blended edges; it is for the screen, and
// exports paint directly.
class DrawingLayerCache {
public:
    // Paints what lies under the annotations (the shown image), opaque over
    // the area it covers; the cache keeps a copy, so clear() when it changes.
    using Backdrop = std::function<void(QPainter&)>;

    // Paints the backdrop (if any) and then what painter.paint would, onto a
    // canvas whose coordinates are the editor's logical pixels (scaled by its
    // device pixel ratio, at most moved). Without a size, or on a rotated or
    // sheared canvas, it paints directly.
    void paint(QPainter& canvas, const DrawingPainter& painter, QSizeF size, const Backdrop& backdrop = {});

    // Drops both layers, for example when the shown image is replaced.
    void clear();

private:
    struct Layer {
        QImage image;
        // The annotations the image holds, bottom first.
        DrawingElementList painted;
        // The text left out because the inline editor shows it, as an index into painted.
        std::optional<qsizetype> leftOut;
        bool overBackdrop = false;

        // Brings the image up to date with elements (over the backdrop, if
        // any), then draws it.
        void paint(QPainter& canvas, const DrawingElementList& elements, std::optional<qsizetype> leftOut,
                   QSizeF size, double ratio, const Backdrop& backdrop);
    };

    Layer below_;
    Layer above_;
};

}  // namespace kestrum::app
