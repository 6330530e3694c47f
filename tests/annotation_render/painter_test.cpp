/*
 * Pixel tests for DrawingPainter. Small builders make elements and wrap them in a painter, the
 * fixture renders that painter onto a black Canvas at a device pixel ratio of 1 or 2, and the
 * tests then probe single points, count pixels by colour or count separate blobs of white. Points
 * passed to Canvas::at are logical, while loops over canvas.image run in device pixels and convert
 * with canvas.ratio. The last test renders nothing and checks only when shouldRepaint asks for a
 * new frame.
 */
#include "annotation_render/canvas.h"

#include "features/editor/annotation_text_layout.h"
#include "features/editor/drawing_painter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrum::app;
using kestrum::test::Canvas;
using kestrum::test::isBlack;
using kestrum::test::near;

namespace {

const QColor red(220, 30, 30);
const QColor blue = QColor::fromRgba(DrawingPainter::blue);

// White serves to find selection handles. It is also the default colour of textAt, so white blobs
// count handles only where no white text is painted.
bool isWhite(QColor c) { return c.red() > 245 && c.green() > 245 && c.blue() > 245; }
// Over black, a pixel half covered by the 220 red has a red value of about 110 and fails; one
// covered by more than half passes. Antialiased fringes are therefore mostly left out.
bool isRed(QColor c) { return c.red() > 110 && c.green() < 60 && c.blue() < 60; }
// Compares with the painter's own constant, so a change of the selection colour does not break the
// tests; the tolerance of 40 admits slightly blended pixels.
bool isBlue(QColor c) { return near(c, blue, 40); }

DrawingElement shape(DrawingType type, QPointF a, QPointF b, int width = 4, QColor color = red)
{
    return DrawingElement(type, a, b, width, color);
}

// The start and end are taken from the path itself, so points must hold at least one entry.
DrawingElement freehand(const PointList& points, int width = 4)
{
    return DrawingElement(DrawingType::draw, points.first(), points.last(), width, red, {.pathPoints = points});
}

// A text has one corner for both start and end, and its size code travels in the stroke width
// argument. Its extent is measured here with paintedText and stored in the element, because the
// corner alone gives no size to frame.
DrawingElement textAt(QPointF corner, const QString& text, int sizeCode = 4, QColor color = Qt::white)
{
    const QSizeF size = paintedText(text, sizeCode).size();
    return DrawingElement(DrawingType::text, corner, corner, sizeCode, color,
                          {.text = text, .textWidth = size.width(), .textHeight = size.height()});
}

// Only the list is set. Selection, handles, the edited index and the current element keep their
// defaults until a test changes them.
DrawingPainter painterOf(DrawingElementList elements)
{
    DrawingPainter painter;
    painter.elements = std::move(elements);
    return painter;
}

class PainterAtRatio : public ::testing::TestWithParam<double> {
protected:
    // The size is in logical pixels; the test parameter supplies the ratio.
    Canvas render(const DrawingPainter& painter, QSize size = {320, 200})
    {
        Canvas canvas(size, GetParam());
        canvas.paint(painter);
        return canvas;
    }
};

TEST_P(PainterAtRatio, ArrowHeadGrowsWithLengthUpToTwiceItsBaseAndShortArrowsVanish)
{
    struct Case {
        double length;
        double head;  // 0: nothing drawn
    };
    // The half-opening angle φ of the head has a tangent of 0.3, so a head of length H reaches
    // H·cos φ back along the axis and H·sin φ to either side. For H = 24 that is about 23.0 and
    // 6.9.
    const double cosPhi = std::cos(std::atan(0.3));
    for (const Case c : {Case{200, 24}, Case{100, 18}, Case{4.9, 0}}) {
        SCOPED_TRACE(c.length);
        // The length follows 12 * (length / 200 + 1) for a width of 4: 200 gives 24 and 100 gives
        // 18. For 4.9 the function still returns about 12.3, so leaving out so short an arrow is
        // decided in painting and not by a head length of zero.
        EXPECT_DOUBLE_EQ(DrawingPainter::arrowHeadLength(c.length, 4), c.head == 0 ? 12 * (c.length / 200 + 1) : c.head);
        const QPointF tail(30, 60), tip(30 + c.length, 60);
        const Canvas canvas = render(painterOf({shape(DrawingType::arrow, tail, tip)}), {280, 120});
        if (c.head == 0) {
            EXPECT_EQ(canvas.count([](QColor px) { return !isBlack(px); }), 0);
            continue;
        }
        // Four pixels off the axis only the head shows: its base is the
        // leftmost coloured point there (plus half its outline of 1.2).
        const int row = static_cast<int>(std::floor((60 - 4.5) * canvas.ratio));
        // The row must cross the base of the smaller head too: its half-width is 18 * 0.287, about
        // 5.2, which is more than the 4.5 used for the row.
        int left = -1;
        for (int x = 0; x < canvas.image.width() && left < 0; ++x)
            if (isRed(canvas.image.pixelColor(x, row)))
                left = x;
        ASSERT_GE(left, 0);
        // The column found is in device pixels, so it is divided by the ratio before it is
        // compared with the logical tip.
        const double measured = tip.x() - left / canvas.ratio;
        EXPECT_NEAR(measured, c.head * cosPhi + 0.6, 1.0);
        // The head's far corners: half-width H·sin φ, plus the outline.
        const double halfWidth = c.head * std::sin(std::atan(0.3));
        // One pixel in from the base towards the tip. For the arrow of 200 this is x = 208; there
        // the probe at y = 54.1 must be red and the one at y = 51.6 black.
        const double baseX = tip.x() - c.head * cosPhi + 1;
        EXPECT_TRUE(isRed(canvas.at(baseX, 60 - halfWidth + 1)));
        EXPECT_TRUE(isBlack(canvas.at(baseX, 60 - halfWidth - 1.5)));
        // The shaft runs from the tail.
        EXPECT_TRUE(isRed(canvas.at(tail.x() + 2, 60)));
    }
}

TEST_P(PainterAtRatio, FreehandNeedsTwoPointsAndTwoPointsMakeAStraightLine)
{
    const Canvas single = render(painterOf({freehand({QPointF(50, 50)})}));
    EXPECT_EQ(single.count([](QColor px) { return !isBlack(px); }), 0);

    // Selecting the one-point stroke must not bring up a frame or handles for something that is
    // not drawn.
    DrawingPainter selectedSingle = painterOf({freehand({QPointF(50, 50)})});
    selectedSingle.selectedIndex = 0;
    EXPECT_EQ(render(selectedSingle).count([](QColor px) { return !isBlack(px); }), 0);

    const QPointF a(20, 30), b(220, 130);
    const Canvas line = render(painterOf({freehand({a, b})}));
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    // The samples fall on whole coordinates, such as (24, 32) for t = 0.02. The offset of 0.25
    // moves them off the pixel borders, where rounding could pick the neighbour.
    for (double t = 0.02; t < 1; t += 0.02)
        EXPECT_TRUE(isRed(line.at(a.x() + t * d.x() + 0.25, a.y() + t * d.y() + 0.25))) << t;
    // Nothing bulges away from the segment: every coloured pixel lies within
    // the half width (and antialiasing) of it.
    for (int y = 0; y < line.image.height(); ++y) {
        for (int x = 0; x < line.image.width(); ++x) {
            if (isBlack(line.image.pixelColor(x, y)))
                continue;
            const QPointF p((x + 0.5) / line.ratio, (y + 0.5) / line.ratio);
            const QPointF ap = p - a;
            // Projects the pixel centre onto the segment. Clamping t to 0..1 measures pixels
            // beyond an end from that end point, so line caps are held to the same limit of 3: a
            // half width of 2 plus 1 for antialiasing.
            const double t = std::clamp((ap.x() * d.x() + ap.y() * d.y()) / (length * length), 0.0, 1.0);
            const QPointF off = p - (a + t * d);
            ASSERT_LE(std::hypot(off.x(), off.y()), 3.0) << x << "," << y;
        }
    }
}

TEST_P(PainterAtRatio, SelectedShapesShowTheirHandlesAndTextsTheirFrame)
{
    struct Case {
        DrawingElement element;
        int handles;
    };
    // The circle runs from its lower right to its upper left corner, which checks that handles do
    // not depend on the direction of the drag.
    const Case cases[] = {
        {shape(DrawingType::rectangle, {60, 40}, {220, 140}, 2), 8},
        {shape(DrawingType::circle, {220, 140}, {60, 40}, 2), 8},
        {shape(DrawingType::arrow, {60, 40}, {220, 140}, 2), 2},
        {textAt({100, 80}, QStringLiteral("Hello")), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element.toString().toStdString());
        DrawingPainter painter = painterOf({c.element});
        // Before selection, white can come only from the text's own ink; the shapes are red and
        // must show none. This makes the later blob counts mean handles alone.
        EXPECT_EQ(render(painter).blobs(isWhite) > 0, c.element.type() == DrawingType::text);
        painter.selectedIndex = 0;
        const Canvas selected = render(painter);
        if (c.element.type() != DrawingType::text) {
            EXPECT_EQ(selected.blobs(isWhite), c.handles);
            EXPECT_TRUE(isWhite(selected.at(c.element.startPoint().x(), c.element.startPoint().y())));
            EXPECT_TRUE(isWhite(selected.at(c.element.endPoint().x(), c.element.endPoint().y())));
            EXPECT_GT(selected.count(isBlue), 0);
            // Hiding the handles must remove all white blobs although the shape stays selected.
            painter.showSelectionHandles = false;
            EXPECT_EQ(render(painter).blobs(isWhite), 0);
        }
    }
}

TEST_P(PainterAtRatio, SelectedTextHasABlueFrameFourPixelsOutsideEvenWithoutHandles)
{
    const DrawingElement text = textAt({100, 80}, QStringLiteral("Frame"), 8, Qt::yellow);
    const double w = *text.textWidth(), h = *text.textHeight();
    // Size code 8 gives a line height of 24, so the text covers y from 80 to 104 and the lower
    // frame line is probed at 108.5.
    EXPECT_EQ(h, 24);
    DrawingPainter painter = painterOf({text});
    painter.selectedIndex = 0;
    painter.showSelectionHandles = false;
    const Canvas canvas = render(painter);
    const double midY = 80 + h / 2, midX = 100 + w / 2;
    // The 1-pixel frame lines sit on the pixel rows and columns 5 outside the text.
    EXPECT_TRUE(isBlue(canvas.at(95.5, midY)));
    EXPECT_TRUE(isBlue(canvas.at(100 + w + 4.5, midY)));
    EXPECT_TRUE(isBlue(canvas.at(midX, 75.5)));
    EXPECT_TRUE(isBlue(canvas.at(midX, 80 + h + 4.5)));
    // The points at x = 97 and y = 77.2 lie in the gap between frame and text, and x = 93.8 lies
    // beyond the frame. Together they hold the line to about one pixel in width.
    for (const QPointF inside : {QPointF(97, midY), QPointF(93.8, midY), QPointF(midX, 77.2)})
        EXPECT_TRUE(isBlack(canvas.at(inside.x(), inside.y()))) << inside.x() << "," << inside.y();
    EXPECT_EQ(canvas.blobs(isWhite), 0);
    // The text itself, in its colour, inside the frame.
    EXPECT_GT(canvas.count([](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() < 60; }), 20);
}

TEST_P(PainterAtRatio, TheTextOpenInTheInlineEditorIsLeftOut)
{
    DrawingPainter painter = painterOf({textAt({20, 40}, QStringLiteral("Left")), textAt({160, 40}, QStringLiteral("Right"))});
    // Counts the pixels that are not black in a vertical strip. The strips meet at x = 150,
    // between the two texts, so each text is counted by itself.
    const auto ink = [](const Canvas& canvas, int fromX, int toX) {
        int n = 0;
        for (int y = 0; y < canvas.image.height(); ++y)
            for (int x = static_cast<int>(fromX * canvas.ratio); x < toX * canvas.ratio; ++x)
                n += isBlack(canvas.image.pixelColor(x, y)) ? 0 : 1;
        return n;
    };
    const Canvas both = render(painter);
    EXPECT_GT(ink(both, 0, 150), 20);
    EXPECT_GT(ink(both, 150, 320), 20);
    painter.editingTextIndex = 1;
    const Canvas editing = render(painter);
    // An equal count shows that leaving out index 1 does not disturb the other text.
    EXPECT_EQ(ink(editing, 0, 150), ink(both, 0, 150));
    EXPECT_EQ(ink(editing, 150, 320), 0);
    // Only a listed element is left out, never the one being drawn.
    painter.currentElement = textAt({160, 40}, QStringLiteral("Right"));
    EXPECT_GT(ink(render(painter), 150, 320), 20);
}

TEST_P(PainterAtRatio, MosaicCellsShowTheirOwnColoursAndACelllessMosaicAGreyPreview)
{
    const QColor green(20, 180, 60), purple(120, 40, 200);
    // The point given is the centre of a cell: 54 with a size of 12 covers 48 to 60, and 66 covers
    // 60 to 72. The probes at (52, 52) and (68, 56) are off centre but inside.
    const MosaicBlockList blocks{makeMosaicBlock({54, 54}, green, 12), makeMosaicBlock({66, 54}, purple, 12)};
    const DrawingElement withCells(DrawingType::mosaic, {54, 54}, {66, 54}, 4, Qt::red,
                                   {.pathPoints = PointList{{54, 54}, {66, 54}}, .mosaicBlocks = blocks});
    const Canvas cells = render(painterOf({withCells}));
    EXPECT_EQ(cells.at(52, 52), green);
    EXPECT_EQ(cells.at(68, 56), purple);
    EXPECT_TRUE(isBlack(cells.at(54, 70)));
    EXPECT_EQ(cells.count(isRed), 0) << "the stroke colour is never painted";

    const DrawingElement cellless(DrawingType::mosaic, {50, 50}, {50, 50}, 4, Qt::red,
                                  {.pathPoints = PointList{{50, 50}}, .mosaicBlocks = MosaicBlockList{}});
    const Canvas preview = render(painterOf({cellless}));
    const QColor light = QColor::fromRgba(DrawingPainter::lightGrey);
    const QColor medium = QColor::fromRgba(DrawingPainter::mediumGrey);
    // Cells whose centres lie within 24 of (50, 50) on the 12-pixel grid.
    EXPECT_EQ(preview.at(4 * 12 + 6, 4 * 12 + 6), light);
    // This cell has its centre at (30, 42), about 21.5 from (50, 50), and is filled. The two
    // below, at (30, 30) and (78, 54), are about 28.3 away and stay black.
    EXPECT_EQ(preview.at(2 * 12 + 6, 3 * 12 + 6), light);
    EXPECT_TRUE(isBlack(preview.at(2 * 12 + 6, 2 * 12 + 6)));
    EXPECT_TRUE(isBlack(preview.at(6 * 12 + 6, 4 * 12 + 6)));
    // Accepts a range of neutral greys instead of one value, so that borders blended with the
    // light fill still count.
    EXPECT_GT(preview.count([&](QColor c) { return c.red() < light.red() - 4 && c.red() >= medium.red() && c == QColor(c.red(), c.red(), c.red()); }), 0)
        << "cell borders in medium grey";
    EXPECT_EQ(preview.count(isRed), 0);
}

TEST_P(PainterAtRatio, EveryPaintedPixelLiesInsideTheElementsPaintedBounds)
{
    PointList wave;
    for (int k = 0; k < 20; ++k)
        wave.append(QPointF(60 + k * 8, 100 + 30 * std::sin(k * 0.5)));
    // The cases stress what bounds easily miss: corners given in reverse, thick strokes, a very
    // short arrow, and a mosaic whose only cell at (150, 120) lies well away from its path at
    // (100, 100), so its bounds must follow the cells too.
    const DrawingElement elements[] = {
        shape(DrawingType::rectangle, {200, 150}, {80, 60}, 12),
        shape(DrawingType::circle, {80, 60}, {240, 150}, 8),
        shape(DrawingType::arrow, {240, 150}, {80, 60}, 12),
        shape(DrawingType::arrow, {80, 100}, {90, 100}, 2),
        DrawingElement(DrawingType::draw, wave.first(), wave.last(), 12, red, {.pathPoints = wave}),
        DrawingElement(DrawingType::mosaic, wave.first(), wave.last(), 8, red,
                       {.pathPoints = wave, .mosaicBlocks = MosaicBlockList{}}),
        DrawingElement(DrawingType::mosaic, {100, 100}, {100, 100}, 4, red,
                       {.pathPoints = PointList{{100, 100}},
                        .mosaicBlocks = MosaicBlockList{makeMosaicBlock({150, 120}, Qt::green, 12)}}),
        textAt({90, 90}, QStringLiteral("Bounds\nof a text"), 8, Qt::yellow),
    };
    for (const DrawingElement& e : elements) {
        SCOPED_TRACE(e.toString().toStdString());
        DrawingPainter painter = painterOf({e});
        // Selected, so the handles and the text frame must fit inside the bounds as well as the
        // element.
        painter.selectedIndex = 0;
        const Canvas canvas = render(painter, {320, 240});
        const QRectF bounds = DrawingPainter::paintedBounds(e);
        int painted = 0;
        for (int y = 0; y < canvas.image.height(); ++y) {
            for (int x = 0; x < canvas.image.width(); ++x) {
                if (isBlack(canvas.image.pixelColor(x, y)))
                    continue;
                ++painted;
                // The pixel is turned back into a logical square, and overlapping the bounds is
                // enough: a pixel that the edge cuts through passes.
                const QRectF pixel(x / canvas.ratio, y / canvas.ratio, 1 / canvas.ratio, 1 / canvas.ratio);
                ASSERT_TRUE(bounds.intersects(pixel)) << x << "," << y << " outside " << bounds.left() << "," << bounds.top() << " " << bounds.right() << "," << bounds.bottom();
            }
        }
        // Without this, an element that painted nothing would pass the loop above.
        EXPECT_GT(painted, 0);
    }
}

TEST_P(PainterAtRatio, APartialRepaintMatchesTheFullOneInsideItsClip)
{
    DrawingElementList list;
    for (int i = 0; i < 12; ++i) {
        // Four columns 75 apart and three rows 60 apart. Index 5, selected below, starts at (95,
        // 80), so the first clip cuts through that shape, its handles and the text.
        const QPointF at(20 + (i % 4) * 75, 20 + (i / 4) * 60);
        const DrawingType type = allDrawingTypes[static_cast<size_t>(i % 3)];
        list.append(shape(type, at, at + QPointF(50, 35), 2 + i % 4));
    }
    list.append(textAt({140, 90}, QStringLiteral("Clip")));
    DrawingPainter painter = painterOf(list);
    painter.selectedIndex = 5;
    const Canvas full = render(painter, {320, 200});
    for (const QRect clip : {QRect(100, 70, 60, 50), QRect(0, 0, 40, 200), QRect(250, 150, 70, 50)}) {
        Canvas part({320, 200}, GetParam());
        QPainter p(&part.image);
        p.setClipRect(clip);
        painter.paint(p);
        p.end();
        // The clip is logical but the comparison runs in device pixels: at ratio 2, (100, 70, 60,
        // 50) becomes (200, 140, 120, 100). QRect's bottom() and right() are the last row and
        // column inside, hence <= in the loops.
        const QRect device(clip.topLeft() * part.ratio, clip.size() * part.ratio);
        for (int y = device.top(); y <= device.bottom(); ++y)
            for (int x = device.left(); x <= device.right(); ++x)
                ASSERT_EQ(part.image.pixel(x, y), full.image.pixel(x, y)) << x << "," << y;
    }
}

TEST(Painter, RepaintsUnlessTheListAndTheSelectionStateAreTheSame)
{
    const DrawingElementList list{shape(DrawingType::rectangle, {1, 1}, {9, 9})};
    DrawingPainter old = painterOf(list);
    old.currentElement = shape(DrawingType::arrow, {0, 0}, {5, 5});
    DrawingPainter next = old;
    EXPECT_FALSE(next.shouldRepaint(old));
    next.currentElement = shape(DrawingType::arrow, {0, 0}, {5, 5});  // equal, not the same record
    EXPECT_FALSE(next.shouldRepaint(old));

    // Applies one change to a fresh copy of old, so that each expectation below tests a single
    // field.
    const auto changed = [&](const std::function<void(DrawingPainter&)>& change) {
        DrawingPainter p = old;
        change(p);
        return p.shouldRepaint(old);
    };
    // A new list with equal elements still asks for a repaint: the list is compared by identity,
    // while currentElement above is compared by value.
    EXPECT_TRUE(changed([&](DrawingPainter& p) { p.elements = DrawingElementList(list.begin(), list.end()); }));
    EXPECT_TRUE(changed([](DrawingPainter& p) { p.currentElement.reset(); }));
    EXPECT_TRUE(changed([](DrawingPainter& p) { p.currentElement = shape(DrawingType::arrow, {0, 0}, {6, 5}); }));
    EXPECT_TRUE(changed([](DrawingPainter& p) { p.selectedIndex = 0; }));
    EXPECT_TRUE(changed([](DrawingPainter& p) { p.showSelectionHandles = false; }));
    EXPECT_TRUE(changed([](DrawingPainter& p) { p.editingTextIndex = 0; }));
}

// Runs the parameterised tests once at each ratio; the plain Painter test runs once.
INSTANTIATE_TEST_SUITE_P(DevicePixelRatio, PainterAtRatio, ::testing::Values(1.0, 2.0));

}  // namespace
