#pragma once

#include "features/editor/annotation_viewport.h"
#include "features/editor/drawing_element.h"
#include "features/editor/mosaic_sampler.h"

#include <QImage>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

namespace kestrum::app {

class AnnotationDocument;

// Produces the cells of mosaic strokes. The editor starts a stroke with
// clearMosaicBlocks and addMosaicBlocksAtPosition at the press point, passes
// every drag step through extendMosaicStroke and closes the stroke with
// finishMosaicStroke before it records the element. Cells are sampled at
// once from one snapshot of the surface, so a finished element holds the
// cells of every point of its stroke and of the segments between them.
//
// The cell size follows the document's current width; positions are those of
// the view, which also renders the snapshot (image and annotations at one
// pixel per logical pixel).
class MosaicMixin {
public:
    // Pointer steps this short or shorter add neither a point nor cells.
    static constexpr double minimumStep = 5;

    MosaicMixin(const AnnotationDocument& document, const AnnotationViewport& viewport);
    MosaicMixin(const MosaicMixin&) = delete;
    MosaicMixin& operator=(const MosaicMixin&) = delete;

    // Starts a stroke afresh: no processed cells, no pending blocks.
    void clearMosaicBlocks();

    // Adds the cells around an absolute position that this stroke has not
    // covered yet. Without image bounds nothing happens.
    void addMosaicBlocksAtPosition(QPointF position);

    // A drag step of the stroke element (relative coordinates) to the pointer
    // (absolute): the element with the new point and every cell so far, or
    // nothing when the pointer moved minimumStep or less from the last point.
    std::optional<DrawingElement> extendMosaicStroke(const DrawingElement& element, QPointF pointer);

    // The element with every cell of its stroke; the working state is cleared.
    DrawingElement finishMosaicStroke(const DrawingElement& element);

    // The averaged and randomised colour of the cell at centre.
    QColor sampleColorFromPosition(QPointF centre, double edge) const;

    // Takes the snapshot that all later strokes on this image sample.
    void captureBackgroundImage();
    // Forgets the snapshot, so that the next stroke samples the image as it is then.
    void dropBackgroundImage();
    bool hasBackgroundImage() const { return !sampler_.isEmpty(); }

    const QSet<QString>& processedMosaicCells() const { return _processedMosaicCells; }
    const MosaicBlockList& pendingMosaicBlocks() const { return _pendingMosaicBlocks; }

private:
    int strokeWidth() const;

    const AnnotationDocument& document_;
    const AnnotationViewport& viewport_;
    QSet<QString> _processedMosaicCells;
    MosaicBlockList _pendingMosaicBlocks;
    MosaicSampler sampler_;
};

}  // namespace kestrum::app
