/*
 * Covers the path of a mosaic stroke with coloured grid cells. A pointer step that is long enough
 * is filled in from the last recorded point, the positions along it yield their neighbouring
 * cells, and a set of cell keys keeps overlapping neighbourhoods from adding a cell twice. The
 * cells gather in the pending list, which is copied whole into the element after such a step and
 * once more at the end. The snapshot that colours them outlives the stroke and stays until it is
 * dropped or captured again.
 */
#include "features/editor/mosaic_mixin.h"

#include "features/editor/annotation_document.h"
#include "features/editor/coordinate_transformer.h"
#include "features/editor/mosaic_grid.h"

#include <QDebug>

#include <cmath>

namespace kestrum::app {

MosaicMixin::MosaicMixin(const AnnotationDocument& document, const AnnotationViewport& viewport)
    : document_(document), viewport_(viewport)
{
}

int MosaicMixin::strokeWidth() const { return document_.strokeWidth(); }

void MosaicMixin::clearMosaicBlocks()
{
    _processedMosaicCells.clear();
    _pendingMosaicBlocks.clear();
}

void MosaicMixin::addMosaicBlocksAtPosition(QPointF position)
{
    const double edge = mosaicCellSize(strokeWidth());
    const std::optional<QRectF> bounds = viewport_.imageBounds();
    if (!bounds || !(bounds->width() > 0) || !(bounds->height() > 0))
        return;
    if (sampler_.isEmpty())
        captureBackgroundImage();
    for (const MosaicCell& cell : mosaicCellsAround(position, edge)) {
        const QString key = cell.key();
        // A key holds the grid indices but not the edge, so the set is meaningful for one cell
        // size only.
        if (_processedMosaicCells.contains(key))
            continue;
        _processedMosaicCells.insert(key);
        const QPointF centre = cell.centre(edge);
        // Position and size are stored relative to the image, the size by the width alone: an edge
        // of 12 on an image 600 wide becomes 0.02.
        _pendingMosaicBlocks.append(makeMosaicBlock(CoordinateTransformer::absoluteToRelative(centre, bounds),
                                                    sampleColorFromPosition(centre, edge),
                                                    edge / bounds->width()));
    }
}

std::optional<DrawingElement> MosaicMixin::extendMosaicStroke(const DrawingElement& element, QPointF pointer)
{
    const std::optional<QRectF> bounds = viewport_.imageBounds();
    PointList points = element.pathPoints().value_or(PointList{});
    const QPointF relative = CoordinateTransformer::absoluteToRelative(pointer, bounds);
    std::optional<QPointF> from;
    if (!points.isEmpty()) {
        const QPointF last = CoordinateTransformer::relativeToAbsolute(points.last(), bounds);
        const QPointF step = CoordinateTransformer::relativeToAbsolute(relative, bounds) - last;
        if (std::hypot(step.x(), step.y()) <= minimumStep)
            return std::nullopt;
        // Stays unset for a stroke without points, which then gets cells around the pointer only.
        from = last;
    }
    points.append(relative);

    // Cells along the whole segment, at steps no longer than one cell edge:
    // a fast drag records points far apart, and the band between them must
    // be covered as well as the points themselves.
    if (from) {
        const double edge = mosaicCellSize(strokeWidth());
        const QPointF d = pointer - *from;
        // A step of 50 with an edge of 12 gives 5 parts: the loop adds cells at 10, 20, 30 and 40,
        // and the call after it at the pointer itself.
        const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(d.x(), d.y()) / edge)));
        for (int k = 1; k < steps; ++k)
            addMosaicBlocksAtPosition(*from + d * (static_cast<double>(k) / steps));
    }
    addMosaicBlocksAtPosition(pointer);

    return element.copyWith({.endPoint = relative, .pathPoints = points, .mosaicBlocks = _pendingMosaicBlocks});
}

DrawingElement MosaicMixin::finishMosaicStroke(const DrawingElement& element)
{
    // The blocks must go into the copy before clearMosaicBlocks empties the pending list.
    const DrawingElement finished = element.copyWith({.mosaicBlocks = _pendingMosaicBlocks});
    clearMosaicBlocks();
    return finished;
}

QColor MosaicMixin::sampleColorFromPosition(QPointF centre, double edge) const
{
    return sampler_.sample(centre, edge);
}

void MosaicMixin::captureBackgroundImage()
{
    const QImage snapshot = viewport_.renderSurface();
    if (snapshot.isNull()) {
        // The next cell tries again; until then cells take the fallback grey.
        qWarning().noquote() << "Error capturing background image: the editor surface could not be rendered";
        return;
    }
    sampler_ = MosaicSampler(snapshot);
}

void MosaicMixin::dropBackgroundImage() { sampler_ = MosaicSampler(); }

}  // namespace kestrum::app
