// The cached layers paint what the painter paints, through the sequence of
// frames an editing session produces.

#include "annotation_render/canvas.h"

#include "features/editor/annotation_text_layout.h"
#include "features/editor/drawing_layer_cache.h"

#include <gtest/gtest.h>

using namespace kestrum::app;
using kestrum::test::Canvas;

namespace {

// Logical size of the session canvases. paintBackdrop spans its gradient over it, so a canvas that
// uses the backdrop should have this size.
const QSize size(240, 160);

DrawingElement shape(DrawingType type, QPointF a, QPointF b, QColor color = Qt::red)
{
    return DrawingElement(type, a, b, 4, color);
}

DrawingElement textAt(QPointF corner, const QString& text)
{
    // The box is measured with the same width of 4 that the element carries, so the stored size
    // belongs to the text as it is painted.
    const QSizeF measured = paintedText(text, 4).size();
    return DrawingElement(DrawingType::text, corner, corner, 4, Qt::white,
                          {.text = text, .textWidth = measured.width(), .textHeight = measured.height()});
}

// The largest difference of any channel between two renderings.
int largestDifference(const QImage& a, const QImage& b)
{
    // Loops over the size of a, so both images must have equal dimensions. Alpha is not compared.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                std::abs(p.blue() - q.blue())});
        }
    }
    return largest;
}

// A photo-like backdrop: no flat areas that would hide a blending difference.
void paintBackdrop(QPainter& canvas)
{
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(30, 60, 200));
    gradient.setColorAt(1, QColor(240, 200, 40));
    canvas.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), gradient);
}

// Device pixel ratio, and whether the cache gets the backdrop.
class LayerCache : public ::testing::TestWithParam<std::tuple<double, bool>> {};

// One cache lives through all frames while the painter and both canvases are new each time. A
// frame therefore tests the step from the one before it, and reordering the list changes what is
// tested.
TEST_P(LayerCache, EveryFrameOfAnEditingSessionMatchesDirectPainting)
{
    const auto [ratio, withBackdrop] = GetParam();
    const DrawingElement a = shape(DrawingType::rectangle, {20, 20}, {120, 90});
    const DrawingElement b = shape(DrawingType::circle, {60, 40}, {200, 140}, Qt::yellow);
    const DrawingElement c = shape(DrawingType::arrow, {10, 150}, {220, 10}, Qt::green);
    const DrawingElement note = textAt({30, 100}, QStringLiteral("Note"));
    // Same circle shifted by (10, 10); width and colour stay.
    const DrawingElement bMoved = b.copyWith({.startPoint = QPointF(70, 50), .endPoint = QPointF(210, 150)});

    struct Frame {
        const char* what;
        DrawingElementList elements;
        // The element still being drawn, which is not in elements yet. The two indexes below point
        // into elements, so editing 3 means the note.
        std::optional<DrawingElement> current;
        std::optional<qsizetype> selected;
        std::optional<qsizetype> editing;
    };
    // The steps cover appending, selecting, moving, editing, removing from the bottom and
    // clearing. The equal copies hold the same values in newly built elements, so the picture must
    // not change beyond the loss of the selection.
    const std::vector<Frame> frames = {
        {"first shape drawn", {}, a, {}, {}},
        {"first shape committed", {a}, {}, {}, {}},
        {"second shape drawn over it", {a}, b, {}, {}},
        {"two shapes", {a, b}, {}, {}, {}},
        {"a third appended", {a, b, c}, {}, {}, {}},
        {"middle one selected", {a, b, c}, {}, 1, {}},
        {"middle one moved", {a, bMoved, c}, {}, 1, {}},
        {"a text appended and edited", {a, bMoved, c, note}, {}, {}, 3},
        {"the text committed", {a, bMoved, c, note}, {}, {}, {}},
        {"undo of the text", {a, bMoved, c}, {}, {}, {}},
        {"the bottom one removed", {bMoved, c}, {}, 0, {}},
        {"rebuilt as equal copies", {bMoved.copyWith({}), c.copyWith({})}, {}, {}, {}},
        {"everything cleared", {}, {}, {}, {}},
    };

    DrawingLayerCache cache;
    for (const Frame& frame : frames) {
        DrawingPainter painter;
        painter.elements = frame.elements;
        painter.currentElement = frame.current;
        painter.selectedIndex = frame.selected;
        painter.editingTextIndex = frame.editing;

        Canvas direct(size, ratio, Qt::darkBlue);
        {
            // The block ends this painter before direct.paint opens its own on the same image.
            QPainter p(&direct.image);
            paintBackdrop(p);
        }
        direct.paint(painter);
        Canvas cached(size, ratio, Qt::darkBlue);
        {
            QPainter p(&cached.image);
            // Without a backdrop callback the target is prepared here and the cache paints over
            // it. With one, the target stays dark blue until the cache fills it, so a forgotten
            // backdrop shows up as a large difference.
            if (!withBackdrop)
                paintBackdrop(p);
            cache.paint(p, painter, QSizeF(size), withBackdrop ? paintBackdrop : DrawingLayerCache::Backdrop{});
        }
        // Blending a layer first may round an edge pixel differently, nothing more.
        EXPECT_LE(largestDifference(direct.image, cached.image), 2) << frame.what;
    }
}

// Two ratios times two backdrop modes gives four runs.
INSTANTIATE_TEST_SUITE_P(RatiosAndBackdrops, LayerCache,
                         ::testing::Combine(::testing::Values(1.0, 2.0), ::testing::Bool()));

TEST(LayerCacheSizes, FollowsACanvasOfAnotherSizeAndAClearedCache)
{
    // Reaches to (300, 150), past the 160 by 100 canvas but inside the 320 by 200 one. A layer
    // kept at the smaller size would lose the right and lower parts in the second round.
    const DrawingElement wide = shape(DrawingType::rectangle, {10, 10}, {300, 150});
    DrawingPainter painter;
    painter.elements = {wide};
    // Shared by both sizes and by the empty painting below.
    DrawingLayerCache cache;
    for (const QSize canvasSize : {QSize(160, 100), QSize(320, 200)}) {
        Canvas direct(canvasSize, 1, Qt::black);
        direct.paint(painter);
        Canvas cached(canvasSize, 1, Qt::black);
        QPainter p(&cached.image);
        cache.paint(p, painter, QSizeF(canvasSize));
        // Ended by hand because the pixels are read in the same scope.
        p.end();
        EXPECT_LE(largestDifference(direct.image, cached.image), 2) << canvasSize.width();
    }
    cache.clear();
    // A third size with nothing to draw: a leftover of the red rectangle would be counted as a
    // pixel that is not black.
    Canvas empty(size, 1, Qt::black);
    QPainter p(&empty.image);
    cache.paint(p, DrawingPainter{}, QSizeF(size));
    p.end();
    EXPECT_EQ(empty.count([](QColor c) { return c != QColor(Qt::black); }), 0);
}

}  // namespace
