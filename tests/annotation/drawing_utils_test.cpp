/*
 * Pins down the editor's geometry helpers with tables of elements, pointer positions and expected
 * answers: which points hit an element, which resize handle lies under the pointer, and what a
 * resize or move yields. The elements are built directly, without an editor or window, so
 * coordinates here are plain numbers in one space. Many cases come in pairs that straddle a limit,
 * one point just inside and one just outside, so changing a tolerance or a comparison operator
 * shows up as a named failing row. Resizing and moving return records, and the tests compare those
 * with the source element, which has to stay as it was.
 */
#include "element_printing.h"

#include "features/editor/annotation_text_layout.h"
#include "features/editor/drawing_utils.h"

#include <QFontInfo>

#include <gtest/gtest.h>

using namespace kestrum::app;

namespace {

// Passes no options, so the element has no path, text or mosaic blocks at all. The cases "stroke
// without a path" and "mosaic without a path" depend on that difference from an empty path.
DrawingElement shape(DrawingType type, QPointF start, QPointF end, int width = 2)
{
    return DrawingElement(type, start, end, width, Qt::red);
}

// Start and end are taken from the ends of the path, as for a finished stroke. An empty path gives
// (0, 0) for both, while the path itself is still present but empty.
DrawingElement stroke(DrawingType type, PointList path, int width = 2)
{
    const QPointF first = path.isEmpty() ? QPointF() : path.first();
    const QPointF last = path.isEmpty() ? QPointF() : path.last();
    // The path is moved from here on, so its first and last points have to be copied out before
    // this line.
    DrawingElementOptions options{.pathPoints = std::move(path)};
    // A mosaic gets a block list that is present but empty, while a freehand stroke gets none.
    if (type == DrawingType::mosaic)
        options.mosaicBlocks = MosaicBlockList{};
    return DrawingElement(type, first, last, width, Qt::red, std::move(options));
}

// One row of a hit test table. The label is printed on failure, since all the rows share a single
// assertion in a loop.
struct HitCase {
    const char* what;
    DrawingElement element;
    QPointF point;
    bool hit;
};

TEST(DrawingUtils, HitTestsAtTheToleranceBoundaries)
{
    // With width 2 the edge tolerance is 8 inclusive: x = 92 still hits the left edge at 100 and x
    // = 91 does not. It grows the outline as a box and not as a circle, so (92, 92) hits although
    // it is about 11.3 away from the corner.
    const auto rect = shape(DrawingType::rectangle, {100, 100}, {200, 200});
    // Start is the bottom-right corner here. The point (207, 130) is 7 to the right of the edge at
    // x = 200, so the test has to order the coordinates before it compares them.
    const auto reversed = shape(DrawingType::rectangle, {200, 200}, {100, 100});
    // Half axes 50 and 20: the accepted band of the normalised distance is 0.6 to 1.4.
    const auto ellipse = shape(DrawingType::circle, {100, 40}, {0, 0});
    // The vertical half axis is zero, so a distance normalised by the axes would divide by zero.
    // The expected results are those of a line with the usual tolerance: 8 below its middle hits,
    // 9 past its end misses.
    const auto flatEllipse = shape(DrawingType::circle, {0, 50}, {100, 50});
    const auto arrow = shape(DrawingType::arrow, {0, 0}, {100, 0});
    // An arrow whose ends coincide is not hit even at its own point, unlike the one-point stroke
    // below, which is hit up to 8 away.
    const auto dotArrow = shape(DrawingType::arrow, {5, 5}, {5, 5});
    const auto dot = stroke(DrawingType::draw, {{10, 10}});
    // The repeated first point makes a segment of length zero. It must neither break the distance
    // calculation nor hide the real segment after it, which is hit at 8 and missed at 8.01.
    const auto line = stroke(DrawingType::draw, {{0, 0}, {0, 0}, {100, 0}});
    // Mosaics are tested against their points and not the segments between them: (100, 0) lies on
    // the line from (0, 0) to (200, 0) but is 100 from either point, far beyond the reach of 24.
    const auto mosaic = stroke(DrawingType::mosaic, {{0, 0}, {200, 0}}, 2);   // reach 2 × 12
    const auto coarse = stroke(DrawingType::mosaic, {{0, 0}}, 6);            // reach 2 × 18
    const HitCase cases[] = {
        {"5 inside the left edge", rect, {105, 150}, true},
        {"centre of a rectangle", rect, {150, 150}, false},
        {"8 outside the left edge", rect, {92, 150}, true},
        {"9 outside the left edge", rect, {91, 150}, false},
        {"8 below the bottom edge", rect, {150, 208}, true},
        {"9 below the bottom edge", rect, {150, 209}, false},
        {"8 outside a corner", rect, {92, 92}, true},
        {"9 beside the corner's tolerance", rect, {91, 92}, false},
        {"right edge of a reversed rectangle", reversed, {207, 130}, true},
        {"ellipse at 0.61 on the long axis", ellipse, {50 + 50 * 0.61, 20}, true},
        {"ellipse at 0.59 on the long axis", ellipse, {50 + 50 * 0.59, 20}, false},
        {"ellipse at 1.39 on the long axis", ellipse, {50 - 50 * 1.39, 20}, true},
        {"ellipse at 1.41 on the long axis", ellipse, {50 - 50 * 1.41, 20}, false},
        {"ellipse at 0.61 on the short axis", ellipse, {50, 20 + 20 * 0.61}, true},
        {"ellipse at 1.41 on the short axis", ellipse, {50, 20 - 20 * 1.41}, false},
        {"centre of an ellipse", ellipse, {50, 20}, false},
        {"near a flat ellipse", flatEllipse, {50, 58}, true},
        {"past the end of a flat ellipse", flatEllipse, {109, 50}, false},
        {"far from a flat ellipse", flatEllipse, {50, 300}, false},
        {"8 beside an arrow", arrow, {50, 8}, true},
        {"9 beside an arrow", arrow, {50, 9}, false},
        {"8 behind the tail", arrow, {-8, 0}, true},
        {"9 behind the tail", arrow, {-9, 0}, false},
        {"near the head", arrow, {105, 6}, true},
        {"an arrow without length", dotArrow, {5, 5}, false},
        {"8 from a one-point stroke", dot, {18, 10}, true},
        {"9 from a one-point stroke", dot, {10, 19}, false},
        {"8 from a stroke's segment", line, {50, 8}, true},
        {"just over 8 from a stroke's segment", line, {50, 8.01}, false},
        {"stroke without a path", shape(DrawingType::draw, {0, 0}, {0, 0}), {0, 0}, false},
        {"stroke with an empty path", stroke(DrawingType::draw, {}), {0, 0}, false},
        {"24 from a mosaic point", mosaic, {0, 24}, true},
        {"just over 24 from a mosaic point", mosaic, {24.01, 0}, false},
        {"between mosaic points", mosaic, {100, 0}, false},
        {"36 from a coarse mosaic point", coarse, {0, 36}, true},
        {"just over 36 from a coarse mosaic point", coarse, {0, 36.1}, false},
        {"mosaic without a path", shape(DrawingType::mosaic, {0, 0}, {0, 0}), {0, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DrawingUtils::isPointOnElementBorder(c.element, c.point), c.hit) << c.what;
}

TEST(DrawingUtils, TextIsHitInsideItsLaidOutRectangle)
{
    // QFontInfo describes the font Qt really picked, not the one asked for, so the family check
    // fails when Inter is not available to the test program and a substitute is used.
    const QFont font = annotationFont(4);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Inter"));
    EXPECT_EQ(font.weight(), QFont::Medium);
    // Stroke width doubles as the size code of a text. The sizes go in steps: up to 2 gives 12, 3
    // and 4 give 16, 5 and 6 give 20, and 7 upwards gives 24. The values -1 and 20 show that codes
    // beyond either end get the nearest step.
    const int codes[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 20};
    const int sizes[] = {12, 12, 12, 12, 16, 16, 20, 20, 24, 24};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(annotationFontSize(codes[i]), sizes[i]) << codes[i];

    const QSizeF size = AnnotationTextLayout(QStringLiteral("Hello"), 4).size();
    EXPECT_GT(size.width(), 20);
    EXPECT_GT(size.height(), 12);
    EXPECT_GT(AnnotationTextLayout(QStringLiteral("Hello"), 8).size().width(), size.width());
    // The widest line sets the width and each line adds the same height, so two equal lines are
    // exactly as wide as one and twice as high, with no extra space between them.
    const QSizeF twoLines = AnnotationTextLayout(QStringLiteral("Hello\nHello"), 4).size();
    EXPECT_DOUBLE_EQ(twoLines.width(), size.width());
    EXPECT_DOUBLE_EQ(twoLines.height(), 2 * size.height());

    // The stored measurements are not what the hit test uses.
    const DrawingElement text(DrawingType::text, {100, 100}, {100, 100}, 4, Qt::black,
                              {.text = QStringLiteral("Hello"), .textWidth = 1000, .textHeight = 1000});
    // The limits come from the measured layout. If the stored 1000 by 1000 were used instead, the
    // points on the right and bottom edges below would count as hits.
    const double right = 100 + size.width();
    const double bottom = 100 + size.height();
    // The rectangle is half open: its left and top edges belong to it, its right and bottom edges
    // do not, and no tolerance is added around it. An empty or absent text has no area, so not
    // even its start point is a hit.
    const HitCase cases[] = {
        {"top-left corner", text, {100, 100}, true},
        {"just inside the bottom-right corner", text, {right - 0.01, bottom - 0.01}, true},
        {"on the right edge", text, {right, 105}, false},
        {"on the bottom edge", text, {105, bottom}, false},
        {"left of the text", text, {99.9, 105}, false},
        {"above the text", text, {105, 99.9}, false},
        {"empty text", DrawingElement(DrawingType::text, {100, 100}, {100, 100}, 4, Qt::black, {.text = QString()}),
         {100, 100}, false},
        {"no text", DrawingElement(DrawingType::text, {100, 100}, {100, 100}, 4, Qt::black), {100, 100}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DrawingUtils::isPointOnElementBorder(c.element, c.point), c.hit) << c.what;
}

// Checks the size a text record reports against a fresh layout of the same string and width. Equal
// values are what can be seen from here; how often the layout runs is not counted.
TEST(DrawingUtils, TextSizeIsMeasuredOncePerText)
{
    const QString hello = QStringLiteral("Hello");
    const QString longer = QStringLiteral("Hello there");
    const DrawingElement text(DrawingType::text, {0, 0}, {0, 0}, 4, Qt::black, {.text = hello});
    EXPECT_EQ(text.textLayoutSize(), AnnotationTextLayout(hello, 4).size());
    // A move changes the position but neither text nor width, so the size has to stay the same.
    EXPECT_EQ(DrawingUtils::moveElement(text, {3, 3}).textLayoutSize(), text.textLayoutSize());
    // A copy with another text must not keep the size of the old one, or hit tests would work with
    // a rectangle that is too narrow.
    const DrawingElement changed = text.copyWith({.text = longer});
    EXPECT_EQ(changed.textLayoutSize(), AnnotationTextLayout(longer, 4).size());
    EXPECT_GT(changed.textLayoutSize().width(), text.textLayoutSize().width());
    // Elements other than texts report an empty size, even when they have an extent of their own.
    EXPECT_TRUE(DrawingElement(DrawingType::rectangle, {0, 0}, {5, 5}, 4, Qt::black).textLayoutSize().isEmpty());
}

// One row of the handle table. An empty optional means that the point must find no handle.
struct HandleCase {
    const char* what;
    DrawingElement element;
    QPointF point;
    std::optional<ResizeHandle> handle;
};

// Each handle is a box reaching 6 to either side of its centre. Where boxes overlap, the first one
// in the search order wins, and that order differs between rectangles and circles, which only
// small shapes can show.
TEST(DrawingUtils, HandlesInEachKindsOrder)
{
    using H = ResizeHandle;
    const auto rect = shape(DrawingType::rectangle, {100, 100}, {200, 200});
    // At 10 by 10 the boxes overlap. The point (7, 0) is past the top-left box, which ends before
    // 6, but inside both the top-centre box (-1 to 11) and the top-right box (4 to 16). A
    // rectangle answers top-centre, a circle top-right.
    const auto small = shape(DrawingType::rectangle, {0, 0}, {10, 10});
    const auto smallCircle = shape(DrawingType::circle, {0, 0}, {10, 10});
    // Built directly because stroke() would take the end from the path: with the single point (0,
    // 0) the extent would shrink to nothing and the handles would all coincide.
    const auto smallMosaic = DrawingElement(DrawingType::mosaic, {0, 0}, {10, 10}, 2, Qt::red,
                                            {.pathPoints = PointList{{0, 0}}});
    const auto arrow = shape(DrawingType::arrow, {0, 0}, {100, 0});
    // The tail's box runs from -6 to 6 and the head's from 4 to 16. At x = 5 both match and the
    // tail wins; at x = 7 the head alone does.
    const auto shortArrow = shape(DrawingType::arrow, {0, 0}, {10, 0});
    // Handle names follow the stored start and end, not the visual corners, so top-left lies on
    // the start point at the visual bottom-right.
    const auto reversed = shape(DrawingType::rectangle, {200, 200}, {100, 100});
    const HandleCase cases[] = {
        {"top-left", rect, {100, 100}, H::topLeft},
        {"top-centre", rect, {150, 100}, H::topCenter},
        {"top-right", rect, {200, 100}, H::topRight},
        {"centre-left", rect, {100, 150}, H::centerLeft},
        {"centre-right", rect, {200, 150}, H::centerRight},
        {"bottom-left", rect, {100, 200}, H::bottomLeft},
        {"bottom-centre", rect, {150, 200}, H::bottomCenter},
        {"bottom-right", rect, {200, 200}, H::bottomRight},
        {"box includes its left and top edges", rect, {94, 94}, H::topLeft},
        {"box excludes its right edge", rect, {106, 100}, std::nullopt},
        {"box excludes its bottom edge", rect, {100, 106}, std::nullopt},
        {"inside the box", rect, {105.9, 105.9}, H::topLeft},
        {"inside the rectangle", rect, {150, 150}, std::nullopt},
        {"rectangle: edge centres before later corners", small, {7, 0}, H::topCenter},
        {"mosaic: as the rectangle", smallMosaic, {7, 0}, H::topCenter},
        {"circle: corners first", smallCircle, {7, 0}, H::topRight},
        {"rectangle: centre-left before bottom-left", small, {1, 7}, H::centerLeft},
        {"circle: bottom-left before centre-left", smallCircle, {1, 7}, H::bottomLeft},
        {"arrow tail", arrow, {0, 0}, H::topLeft},
        {"6 right of the tail", arrow, {6, 0}, std::nullopt},
        {"arrow head", arrow, {100, 0}, H::bottomRight},
        {"arrow has no centre handle", arrow, {50, 0}, std::nullopt},
        {"short arrow: tail first", shortArrow, {5, 0}, H::topLeft},
        {"short arrow: head", shortArrow, {7, 0}, H::bottomRight},
        {"reversed rectangle: top-left on the start", reversed, {200, 200}, H::topLeft},
        {"freehand strokes have no handles", stroke(DrawingType::draw, {{0, 0}, {10, 10}}), {0, 0}, std::nullopt},
        {"texts have no handles",
         DrawingElement(DrawingType::text, {0, 0}, {0, 0}, 2, Qt::red, {.text = QStringLiteral("a")}), {0, 0},
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DrawingUtils::getResizeHandle(c.element, c.point), c.handle) << c.what;
}

TEST(DrawingUtils, ResizeMovesTheHandlesCoordinates)
{
    using H = ResizeHandle;
    struct Case {
        H handle;
        QPointF start;
        QPointF end;
    };
    // The expected points for an element from (10, 20) to (110, 120) with the pointer at (50, 60).
    // Each handle replaces only the coordinates it stands for: topRight sets the start's y to 60
    // and the end's x to 50 and leaves the other two alone.
    const Case table[] = {
        {H::topLeft, {50, 60}, {110, 120}},      {H::topCenter, {10, 60}, {110, 120}},
        {H::topRight, {10, 60}, {50, 120}},      {H::centerLeft, {50, 20}, {110, 120}},
        {H::centerRight, {10, 20}, {50, 120}},   {H::bottomLeft, {50, 20}, {110, 60}},
        {H::bottomCenter, {10, 20}, {110, 60}},  {H::bottomRight, {10, 20}, {50, 60}},
    };
    // Arrows and freehand strokes follow other rules and have their own test below. Texts do
    // resize here, although no handle is ever found on them by position.
    for (DrawingType type : {DrawingType::rectangle, DrawingType::circle, DrawingType::mosaic, DrawingType::text}) {
        const DrawingElement e(type, {10, 20}, {110, 120}, 5, Qt::red,
                               {.pathPoints = PointList{{10, 20}}, .text = QStringLiteral("t")});
        for (const auto& c : table) {
            const DrawingElement r = DrawingUtils::resizeElement(e, c.handle, {50, 60});
            EXPECT_EQ(r.startPoint(), c.start) << toString(type).toStdString() << " " << toString(c.handle).toStdString();
            EXPECT_EQ(r.endPoint(), c.end) << toString(type).toStdString() << " " << toString(c.handle).toStdString();
            EXPECT_EQ(r.strokeWidth(), 5);
            // A resize changes the two corner points and does not scale the path along with them.
            EXPECT_EQ(r.pathPoints(), e.pathPoints());
            EXPECT_EQ(r.text(), e.text());
            // The handle sits where the pointer put it.
            if (type != DrawingType::text && (c.handle == H::topLeft || c.handle == H::bottomRight)) {
                // Texts are skipped since they have no handles. An edge centre would not pass this
                // check either: after topCenter it sits at x = 60, and its box from 54 to 66
                // misses the pointer at 50.
                EXPECT_EQ(DrawingUtils::getResizeHandle(r, {50, 60}), c.handle);
            }
        }
    }
}

TEST(DrawingUtils, ResizeAcrossTheOppositeSideInverts)
{
    const auto rect = shape(DrawingType::rectangle, {0, 0}, {100, 100});
    // The corner is neither stopped at the opposite side nor swapped with it: the start stays at
    // (0, 0) and the end becomes smaller than it. Code that uses the result has to cope with such
    // reversed points.
    const DrawingElement r = DrawingUtils::resizeElement(rect, ResizeHandle::bottomRight, {-50, -20});
    EXPECT_EQ(r.startPoint(), QPointF(0, 0));
    EXPECT_EQ(r.endPoint(), QPointF(-50, -20));
    // An edge handle ignores the other axis, so the pointer's x of 70 is dropped and the end keeps
    // x = 100. A height of zero is accepted.
    const DrawingElement flat = DrawingUtils::resizeElement(rect, ResizeHandle::bottomCenter, {70, 0});
    EXPECT_EQ(flat.endPoint(), QPointF(100, 0));

    // Dragging the start handle of a shape drawn upwards moves the visual bottom-right corner.
    const auto reversed = shape(DrawingType::rectangle, {200, 200}, {100, 100});
    const DrawingElement grown = DrawingUtils::resizeElement(reversed, ResizeHandle::topLeft, {250, 260});
    EXPECT_EQ(grown.startPoint(), QPointF(250, 260));
    EXPECT_EQ(grown.endPoint(), QPointF(100, 100));
}

TEST(DrawingUtils, ResizeOfArrowsAndStrokes)
{
    const auto arrow = shape(DrawingType::arrow, {0, 0}, {100, 0});
    EXPECT_EQ(DrawingUtils::resizeElement(arrow, ResizeHandle::topLeft, {3, 4}).startPoint(), QPointF(3, 4));
    EXPECT_EQ(DrawingUtils::resizeElement(arrow, ResizeHandle::topLeft, {3, 4}).endPoint(), QPointF(100, 0));
    EXPECT_EQ(DrawingUtils::resizeElement(arrow, ResizeHandle::bottomRight, {7, 8}).endPoint(), QPointF(7, 8));
    // An arrow has handles at its two ends only. Any other handle must give the element back as it
    // was, and so must a freehand stroke for a handle it does not have.
    EXPECT_TRUE(DrawingUtils::resizeElement(arrow, ResizeHandle::topCenter, {7, 8}).isSameRecord(arrow));
    const auto line = stroke(DrawingType::draw, {{0, 0}, {10, 10}});
    EXPECT_TRUE(DrawingUtils::resizeElement(line, ResizeHandle::topLeft, {7, 8}).isSameRecord(line));
}

TEST(DrawingUtils, MoveShiftsPointsAndStrokes)
{
    // Quarters and halves are exact in binary floating point, so the sums below carry no rounding
    // error.
    const QPointF delta(0.25, -0.5);
    const MosaicBlockRef cell = makeMosaicBlock({1, 1}, Qt::gray, 0.1);
    const DrawingElement mosaic(DrawingType::mosaic, {0, 1}, {1, 2}, 2, Qt::red,
                                {.pathPoints = PointList{{0, 1}, {1, 2}}, .mosaicBlocks = MosaicBlockList{cell}});
    const DrawingElement moved = DrawingUtils::moveElement(mosaic, delta);
    EXPECT_EQ(moved.startPoint(), QPointF(0.25, 0.5));
    EXPECT_EQ(moved.endPoint(), QPointF(1.25, 1.5));
    EXPECT_EQ(moved.pathPoints(), (PointList{{0.25, 0.5}, {1.25, 1.5}}));
    // The blocks are carried over as they are, while the start, the end and each path point shift
    // by the delta.
    EXPECT_EQ(moved.mosaicBlocks(), mosaic.mosaicBlocks());
    EXPECT_EQ(mosaic.pathPoints(), (PointList{{0, 1}, {1, 2}}));  // the original stays

    const auto draw = stroke(DrawingType::draw, {{2, 2}, {3, 3}, {4, 2}});
    EXPECT_EQ(DrawingUtils::moveElement(draw, {1, 1}).pathPoints(), (PointList{{3, 3}, {4, 4}, {5, 3}}));

    const DrawingElement text(DrawingType::text, {5, 5}, {5, 5}, 3, Qt::red,
                              {.text = QStringLiteral("a"), .hasTextBorder = true, .textWidth = 9});
    const DrawingElement movedText = DrawingUtils::moveElement(text, {1, 2});
    EXPECT_EQ(movedText.startPoint(), QPointF(6, 7));
    EXPECT_EQ(movedText.endPoint(), QPointF(6, 7));
    // A record without a path must still have none after the move, not an empty one.
    EXPECT_FALSE(movedText.pathPoints());
    EXPECT_EQ(movedText.textWidth(), 9);
    EXPECT_FALSE(movedText.hasTextBorder());

    // Moving there and back again gives an equal record.
    const auto rect = shape(DrawingType::rectangle, {1, 2}, {3, 4});
    // Compared by value, so every field that takes part in equality has to survive both moves. The
    // whole numbers add and subtract without rounding.
    EXPECT_EQ(DrawingUtils::moveElement(DrawingUtils::moveElement(rect, {2, 3}), {-2, -3}), rect);
}

}  // namespace
