/*
 * Follows mosaic strokes from pointer positions to exported pixels. Surface plays the editor: it
 * supplies the image and its bounds, and the mixin takes one snapshot, gathers coloured blocks for
 * the grid cells near the pointer and hands them over with the finished element. A stroke runs as
 * clear, press, extend for each move, then finish. Elements store positions relative to the
 * bounds, so the tests convert them back before comparing. With a stroke width of 4 a cell has an
 * edge of 12, the number used throughout.
 */
#include "annotation_render/canvas.h"

#include "features/editor/annotation_document.h"
#include "features/editor/coordinate_transformer.h"
#include "features/editor/drawing_painter.h"
#include "features/editor/mosaic_grid.h"
#include "features/editor/mosaic_mixin.h"
#include "features/editor/mosaic_sampler.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>

using namespace kestrum::app;

namespace {

QImage filled(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A fine pattern: single pixels alternating black and white.
QImage checkerboard(QSize size)
{
    // The mean over a cell lies near mid-grey, far from both black and white, so a covered pixel
    // can be told from an untouched one.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000);
    return image;
}

// An editor surface showing `image` at `bounds`, with mosaic strokes of `width`.
struct Surface : AnnotationViewport {
    QImage image;
    std::optional<QRectF> bounds;
    int width = 4;
    // Counts the renders; mutable because renderSurface is const.
    mutable int snapshots = 0;
    AnnotationDocument document;
    // Declared after document, which its initialiser uses. Changes a test makes to image or bounds
    // are seen by later calls.
    MosaicMixin mosaic{document, *this};

    std::optional<QRectF> imageBounds() const override { return bounds; }
    QImage renderSurface() const override
    {
        ++snapshots;
        return image;
    }

    // The bounds read the member image, which is initialised first; shown has been moved from by
    // then. Origin (0, 0) and equal size make surface points and image pixels coincide.
    explicit Surface(QImage shown) : image(std::move(shown)), bounds(QRectF(QPointF(0, 0), image.size()))
    {
        // The press call receives only a point, so the width has to be in the document beforehand.
        document.setStrokeStyle(width, Qt::red);
    }

    // A whole drag: press at the first point, one update per further point.
    DrawingElement stroke(const QList<QPointF>& pointer)
    {
        // Drops the cells of an abandoned stroke, which would otherwise count as already covered.
        // The pointer list must hold at least one point.
        mosaic.clearMosaicBlocks();
        const QPointF start = CoordinateTransformer::absoluteToRelative(pointer.first(), bounds);
        DrawingElement element(DrawingType::mosaic, start, start, width, Qt::red,
                               {.pathPoints = PointList{start}, .mosaicBlocks = MosaicBlockList{}});
        // The blocks collect in the mixin, not in the element, until the stroke is extended or
        // finished.
        mosaic.addMosaicBlocksAtPosition(pointer.first());
        for (qsizetype i = 1; i < pointer.size(); ++i) {
            element = element.copyWith({.endPoint = CoordinateTransformer::absoluteToRelative(pointer[i], bounds)});
            // An empty result means the step was too short: the element then keeps its path and
            // only its end point has moved.
            if (auto next = mosaic.extendMosaicStroke(element, pointer[i]))
                element = *next;
        }
        return mosaic.finishMosaicStroke(element);
    }

    // The annotated image as an export renders it: the image, then the painter.
    QImage exported(const DrawingElementList& relative) const
    {
        DrawingPainter painter;
        // The painter works in absolute coordinates, so each stored element is converted first.
        for (const DrawingElement& e : relative)
            painter.elements.append(CoordinateTransformer::convertElementToAbsolute(e, bounds));
        QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&out);
        painter.paint(p, out.size());
        return out;
    }
};

// Turns the blocks back into grid cell keys. An element without blocks gives an empty set.
QSet<QString> cellKeys(const DrawingElement& element, const std::optional<QRectF>& bounds)
{
    QSet<QString> keys;
    for (const MosaicBlockRef& block : element.mosaicBlocks().value_or(MosaicBlockList{})) {
        const QPointF centre = CoordinateTransformer::relativeToAbsolute(block->position, bounds);
        // Block sizes are stored as a fraction of the image width, here 12 / 400 = 0.03 for a 400
        // wide image.
        const double edge = block->size * bounds->width();
        // The position is the cell's centre, so flooring finds the cell again: (30, 42) with edge
        // 12 gives 2 and 3, the key "2_3".
        keys.insert(MosaicCell{static_cast<int>(std::floor(centre.x() / edge)),
                               static_cast<int>(std::floor(centre.y() / edge))}
                        .key());
    }
    return keys;
}

TEST(Mosaic, APressCoversTheThirteenCellsWithinTwiceTheEdge)
{
    Surface surface(filled({400, 300}, QColor(90, 120, 150)));
    surface.mosaic.clearMosaicBlocks();
    surface.mosaic.addMosaicBlocksAtPosition({50, 50});
    // Cells count by the distance of their centre from the press, up to 24. Cell (5, 5) has its
    // centre at (66, 66), about 22.6 away, and is in; cell (2, 2) at (30, 30) is about 28.3 away
    // and is out.
    const QSet<QString> expected{"2_3", "2_4", "3_2", "3_3", "3_4", "3_5", "4_2",
                                 "4_3", "4_4", "4_5", "5_3", "5_4", "5_5"};
    EXPECT_EQ(surface.mosaic.processedMosaicCells(), expected);
    const MosaicBlockList& blocks = surface.mosaic.pendingMosaicBlocks();
    ASSERT_EQ(blocks.size(), 13);
    for (const MosaicBlockRef& block : blocks) {
        EXPECT_DOUBLE_EQ(block->size * 400, 12);
        EXPECT_LE(std::abs(block->color.red() - 90), 30);
        EXPECT_LE(std::abs(block->color.blue() - 150), 30);
    }
    // Outer loop over columns: the first block is cell (2, 3).
    EXPECT_EQ(CoordinateTransformer::relativeToAbsolute(blocks.first()->position, surface.bounds), QPointF(30, 42));
    EXPECT_EQ(surface.snapshots, 1);

    // Without image bounds nothing can be placed.
    surface.bounds.reset();
    // Empties the 13 blocks of the first press, so that the check below speaks only about the
    // second.
    surface.mosaic.clearMosaicBlocks();
    surface.mosaic.addMosaicBlocksAtPosition({50, 50});
    EXPECT_TRUE(surface.mosaic.pendingMosaicBlocks().isEmpty());
}

TEST(Mosaic, EveryStrokeHasItsOwnCellsAndShortStepsAddNothing)
{
    Surface surface(filled({400, 300}, Qt::darkCyan));
    const DrawingElement first = surface.stroke({{50, 50}});
    const DrawingElement second = surface.stroke({{50, 50}});
    ASSERT_EQ(first.mosaicBlocks()->size(), 13);
    // The same point gives the full 13 again: cells covered by the first stroke do not block the
    // second.
    ASSERT_EQ(second.mosaicBlocks()->size(), 13);
    EXPECT_NE(first.mosaicBlocks()->first(), second.mosaicBlocks()->first());
    EXPECT_TRUE(surface.mosaic.pendingMosaicBlocks().isEmpty()) << "finishing clears the working state";
    EXPECT_EQ(surface.snapshots, 1) << "one snapshot serves every stroke on the image";

    surface.mosaic.clearMosaicBlocks();
    const QPointF start = CoordinateTransformer::absoluteToRelative({100, 100}, surface.bounds);
    const DrawingElement element(DrawingType::mosaic, start, start, 4, Qt::red,
                                 {.pathPoints = PointList{start}, .mosaicBlocks = MosaicBlockList{}});
    surface.mosaic.addMosaicBlocksAtPosition({100, 100});
    const qsizetype cells = surface.mosaic.pendingMosaicBlocks().size();
    // Distances are measured from the path's last point, (100, 100). This step is exactly 5 long
    // (3, 4, 5) and so is the next; both are refused, while 5.5 is accepted, so a step must exceed
    // 5.
    EXPECT_FALSE(surface.mosaic.extendMosaicStroke(element, {103, 104}));
    EXPECT_FALSE(surface.mosaic.extendMosaicStroke(element, {105, 100}));
    EXPECT_EQ(surface.mosaic.pendingMosaicBlocks().size(), cells);
    const std::optional<DrawingElement> longer = surface.mosaic.extendMosaicStroke(element, {105.5, 100});
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->pathPoints()->size(), 2);
    EXPECT_EQ(CoordinateTransformer::relativeToAbsolute(longer->endPoint(), surface.bounds), QPointF(105.5, 100));
}

TEST(MosaicSampling, EdgeCellsSampleOnlyPixelsInsideTheImage)
{
    // Red counts the column and green the row, so a mean tells where it sampled.
    QImage ramp(40, 30, QImage::Format_RGB32);
    // Five per pixel keeps the ramp within a channel: column 39 gives 195 and row 29 gives 145.
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgb(x * 5, y * 5, 7));
    const MosaicSampler sampler(ramp);
    // Stands in for the random source. The value 30 shifts nothing, so the expected colours below
    // are plain means.
    const auto noOffset = [] { return 30; };
    struct Case {
        QPointF centre;
        QColor expected;
    };
    // The expected channels are the mean column and row times five: columns 0, 3, 6 have mean 3
    // and give 15, and a mean of 36 gives 180.
    const Case cases[] = {
        // Region −5..7 clipped to 0..7, every third pixel: 0, 3, 6.
        {{1, 1}, QColor(15, 15, 7)},
        // Region 33..45 clipped to 33..39: 33, 36, 39 → mean 36.
        {{39, 1}, QColor(180, 15, 7)},
        // Rows 23..35 clipped to 23..29: 23, 26, 29 → mean 26.
        {{20, 29}, QColor(100, 130, 7)},
        // Inside: 14..26 → 14, 17, 20, 23, 26 → mean 20.
        {{20.5, 20.5}, QColor(100, 100, 7)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sampler.sample(c.centre, 12, noOffset), c.expected) << c.centre.x() << "," << c.centre.y();

    const QColor grey = QColor::fromRgba(mosaicFallbackGrey);
    // The region spans columns −13 to −1, wholly left of the image; the next one starts at 41,
    // past the last column 39. With no pixel to average, the fallback grey is returned.
    EXPECT_EQ(sampler.sample({-7, 10}, 12, noOffset), grey);
    EXPECT_EQ(sampler.sample({47, 10}, 12, noOffset), grey);
    // No offset function is passed, and the grey must still match exactly: the fallback is not
    // shifted at random.
    EXPECT_EQ(MosaicSampler().sample({10, 10}, 12), grey);

    Surface surface(ramp);
    // Taken by hand, as no stroke has been started on this surface.
    surface.mosaic.captureBackgroundImage();
    EXPECT_EQ(surface.mosaic.sampleColorFromPosition({-50, -50}, 12), grey);
}

TEST(MosaicSampling, TheRandomOffsetStaysWithinMinus30AndPlus29)
{
    // On a flat image the mean is the colour itself, so the spread comes from the offset alone.
    // Red 100 may range from 70 to 129, while blue 240 could reach 269 and has to stop at 255.
    const MosaicSampler sampler(filled({24, 24}, QColor(100, 128, 240)));
    int lowest = 255, highest = 0;
    for (int i = 0; i < 2000; ++i) {
        const QColor c = sampler.sample({12, 12}, 12);
        ASSERT_GE(c.red(), 70);
        ASSERT_LE(c.red(), 129);
        ASSERT_GE(c.green(), 98);
        ASSERT_LE(c.green(), 157);
        ASSERT_GE(c.blue(), 210);
        ASSERT_LE(c.blue(), 255);
        ASSERT_EQ(c.alpha(), 255);
        lowest = std::min(lowest, c.red());
        highest = std::max(highest, c.red());
    }
    // Shows that the offset uses its whole range. If the sixty values are about equally likely,
    // 2000 draws all missing the lowest three has a chance of 0.95 to the power 2000, practically
    // nil.
    EXPECT_LE(lowest, 72);
    EXPECT_GE(highest, 127);
}

TEST(Mosaic, TheSnapshotIsKeptUntilTheAnnotationsAreCleared)
{
    Surface surface(filled({200, 200}, QColor(200, 20, 20)));
    // Red 200 can fall to 170 and blue 20 can rise to 49, so these limits hold for each offset and
    // still rule out the blue image.
    const auto reddish = [](const DrawingElement& e) {
        return std::all_of(e.mosaicBlocks()->begin(), e.mosaicBlocks()->end(),
                           [](const MosaicBlockRef& b) { return b->color.red() >= 170 && b->color.blue() <= 50; });
    };
    EXPECT_TRUE(reddish(surface.stroke({{60, 60}})));
    surface.image = filled({200, 200}, QColor(20, 20, 200));
    EXPECT_TRUE(reddish(surface.stroke({{60, 60}}))) << "the image on screen when the first stroke began";

    // From here the next stroke has to render the surface again, which makes the second snapshot
    // counted below.
    surface.mosaic.dropBackgroundImage();
    const DrawingElement fresh = surface.stroke({{60, 60}});
    EXPECT_TRUE(std::all_of(fresh.mosaicBlocks()->begin(), fresh.mosaicBlocks()->end(),
                            [](const MosaicBlockRef& b) { return b->color.blue() >= 170 && b->color.red() <= 50; }));
    EXPECT_EQ(surface.snapshots, 2);
}

TEST(Mosaic, AFastStrokeHoldsTheCellsOfBothEndsAndOfTheWholeSegment)
{
    Surface surface(checkerboard({420, 160}));
    // One move of 360, thirty cells long, with no pointer position in between.
    const QPointF from(30, 80), to(390, 80);
    const DrawingElement element = surface.stroke({from, to});
    ASSERT_EQ(element.pathPoints()->size(), 2);

    const QSet<QString> keys = cellKeys(element, surface.bounds);
    // The factor 0.27 gives x = 127.2, a point with no special relation to the ends or the middle.
    for (const QPointF p : {from, to, (from + to) / 2, from + (to - from) * 0.27})
        for (const MosaicCell& cell : mosaicCellsAround(p, 12))
            EXPECT_TRUE(keys.contains(cell.key())) << cell.key().toStdString();
    EXPECT_EQ(keys.size(), element.mosaicBlocks()->size()) << "no cell twice";

    // No pixel of the swept band keeps its original colour: all are cell
    // colours, about mid-grey on this pattern.
    const QImage original = surface.image;
    const QImage out = surface.exported({element});
    // Half-width of the checked band: one cell edge, well inside the reach of 24.
    const double band = 12;
    int checked = 0;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QPointF p(x + 0.5, y + 0.5);
            // Nearest point of the horizontal segment. Clamping gives the band round ends about
            // both pointer positions.
            const double along = std::clamp(p.x(), from.x(), to.x());
            if (std::hypot(p.x() - along, p.y() - from.y()) > band)
                continue;
            ++checked;
            const QColor was = original.pixelColor(x, y), is = out.pixelColor(x, y);
            // Sampled means lie near 127, and the offset leaves them roughly between 92 and 162.
            // That is about 90 or more from both 0 and 255, so 60 leaves room.
            ASSERT_GT(std::abs(is.red() - was.red()), 60) << x << "," << y;
        }
    }
    // The straight part alone covers 360 by 24 pixels and the round ends add more, so the loop
    // cannot pass by checking too little.
    EXPECT_GT(checked, 360 * 24);
}

TEST(Mosaic, EachPointerStepFillsTheGapToThePreviousPoint)
{
    Surface surface(checkerboard({300, 300}));
    // A diagonal drag in three long steps.
    const QList<QPointF> pointer{{20, 20}, {110, 90}, {200, 150}, {280, 280}};
    const DrawingElement element = surface.stroke(pointer);
    const QSet<QString> keys = cellKeys(element, surface.bounds);
    // Every cell within 1.5 edges of any point of the drag's segments is there.
    for (qsizetype i = 1; i < pointer.size(); ++i) {
        // Steps of a twentieth: on the longest segment, about 153, the samples lie under 8 apart,
        // closer than one cell edge.
        for (double t = 0; t <= 1; t += 0.05) {
            const QPointF p = pointer[i - 1] + (pointer[i] - pointer[i - 1]) * t;
            for (const MosaicCell& cell : mosaicCellsAround(p, 12)) {
                const QPointF c = cell.centre(12);
                // 18 is 1.5 edges, less than the full reach of 24. Cells at the rim of a sample
                // point may be missing, since the stroke need not have placed cells around exactly
                // that point.
                if (std::hypot(c.x() - p.x(), c.y() - p.y()) <= 18) {
                    EXPECT_TRUE(keys.contains(cell.key())) << cell.key().toStdString();
                }
            }
        }
    }
}

}  // namespace
