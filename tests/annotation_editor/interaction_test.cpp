/*
 * Plays pointer and keyboard input into the annotation editor and checks the resulting elements,
 * undo history, selection, cursor, text field and exports. Input points are display pixels,
 * whereas elements() holds fractions of a 400 × 300 display, so expectations go through rel() or
 * read absolute(). A typical test draws a shape and then acts on points worked out from its
 * corners, so changing a shape's coordinates also moves the edges and handles that later points
 * must hit. Tests about double clicks advance the fixture's clock by hand, since the gap between
 * two clicks decides their meaning.
 */
#include "editor_fixture.h"

#include "features/editor/drawing_utils.h"
#include "features/editor/inline_text_field.h"

using namespace kestrum::app;
using namespace kestrum::test;

namespace {

// Gives the form in which elements store their points: (100, 150) becomes (0.25, 0.5). The
// divisors must match the size at which the fixture shows the image.
QPointF rel(QPointF absolute) { return {absolute.x() / 400.0, absolute.y() / 300.0}; }

// Allows 1e-9 because absolute points are computed back from stored fractions and may be off by
// rounding. As a macro it reports a failure at the calling test's line. Arguments with commas need
// parentheses around them, so pass QPointF(1, 2) and not {1, 2}.
#define EXPECT_POINT(actual, expected)                    \
    do {                                                  \
        const QPointF a_ = (actual), e_ = (expected);     \
        EXPECT_NEAR(a_.x(), e_.x(), 1e-9) << #actual;     \
        EXPECT_NEAR(a_.y(), e_.y(), 1e-9) << #actual;     \
    } while (false)

// ---- creating ----

struct CreateCase {
    const char* tool;
    DrawingType type;
};

class Create : public EditorTest, public ::testing::WithParamInterface<CreateCase> {};

// The drag passes through a middle point, yet it must leave one element and one command, so that a
// single undo removes the whole shape.
TEST_P(Create, ADragDrawsOneElementOfTheToolsKindAsOneUndoableStep)
{
    useTool(QString::fromLatin1(GetParam().tool), 4, QColor(0xFF2196F3));
    drag({{100, 100}, {160, 130}, {200, 150}});

    ASSERT_EQ(editor->elements().size(), 1);
    const DrawingElement& e = editor->elements().first();
    EXPECT_EQ(e.type(), GetParam().type);
    EXPECT_EQ(e.startPoint(), rel({100, 100}));
    EXPECT_EQ(e.endPoint(), rel({200, 150}));
    EXPECT_EQ(e.strokeWidth(), 4);
    EXPECT_EQ(e.strokeColor(), QColor(0xFF2196F3));
    // Three listed points alone could not give more than 10 path points; the count relies on
    // drag() sending motions in between.
    if (e.type() == DrawingType::draw)
        EXPECT_GT(e.pathPoints()->size(), 10);
    if (e.type() == DrawingType::mosaic)
        EXPECT_FALSE(e.mosaicBlocks()->isEmpty());
    EXPECT_EQ(editor->history().size(), 1);
    EXPECT_FALSE(editor->interaction().currentElement());
    EXPECT_EQ(exports.size(), 1u);  // the finished shape is exported
    // The undo state is reported with a delay, so the test waits for the pair (can undo, can redo)
    // instead of reading it once.
    ASSERT_TRUE(waitUntil([&] { return !undoStates.empty() && undoStates.back() == std::pair(true, false); }));

    editor->undo();
    EXPECT_TRUE(editor->elements().isEmpty());
    editor->redo();
    EXPECT_EQ(editor->elements().size(), 1);
}

TEST_P(Create, AStrokeEndsWhereTheButtonWentUpEvenWithoutAMotionThere)
{
    useTool(QString::fromLatin1(GetParam().tool));
    const struct {
        const char* what;
        // Motions with the button held, between press and release; an empty list goes straight
        // from one to the other.
        std::vector<QPointF> moves;
    } cases[] = {
        {"the last motion short of the release", {{140, 120}}},
        {"no motion between press and release", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty editor, or the count of one element below would fail in
        // the second round.
        editor->clearAllAnnotations();
        press({100, 100});
        for (const QPointF& p : c.moves)
            moveHeld(p);
        release({220, 160});
        // A motion after the release must not stretch the finished stroke to (390, 20).
        hover({390, 20});
        ASSERT_EQ(editor->elements().size(), 1);
        const DrawingElement& e = editor->elements().first();
        EXPECT_EQ(e.startPoint(), rel({100, 100}));
        EXPECT_EQ(e.endPoint(), rel({220, 160}));
        // Kinds without a path skip this check. For the others the release point must also close
        // the path, not just set the end point.
        if (const std::optional<PointList> path = e.pathPoints())
            EXPECT_EQ(path->last(), rel({220, 160}));
    }
}

// Runs both Create tests for each of the five kinds, ten tests in all. Text is absent because a
// drag with the text tool creates nothing.
INSTANTIATE_TEST_SUITE_P(EachKind, Create,
                         ::testing::Values(CreateCase{"rectangle", DrawingType::rectangle},
                                           CreateCase{"circle", DrawingType::circle},
                                           CreateCase{"arrow", DrawingType::arrow},
                                           CreateCase{"draw", DrawingType::draw},
                                           CreateCase{"mosaic", DrawingType::mosaic}));

TEST_F(EditorTest, ClicksAndTextToolDragsDrawNothingAndAReturningDragAddsAnEmptyShape)
{
    click({100, 100});
    drag({{100, 100}, {100, 103}});  // under the drag threshold: a click
    EXPECT_TRUE(editor->elements().isEmpty());

    useTool(QStringLiteral("text"));
    // Far beyond the drag threshold, so this is no click either: the text tool neither draws a
    // shape nor opens a field.
    drag({{50, 50}, {150, 150}});
    EXPECT_TRUE(editor->elements().isEmpty());
    EXPECT_FALSE(editor->textEditing().isEditingText());

    // A drag that comes back to its start still records its (empty) shape.
    useTool(QStringLiteral("rectangle"));
    // The way out to (140, 140) passes the threshold, and coming back does not turn the drag into
    // a click again.
    drag({{100, 100}, {140, 140}, {100, 100}});
    ASSERT_EQ(editor->elements().size(), 1);
    EXPECT_EQ(editor->elements().first().startPoint(), editor->elements().first().endPoint());
}

// Distance is measured from the last point kept, not from the last motion. After 115, the motion
// to 116.5 is 1.5 away and dropped, 118 is 3 away and kept, 119.5 is dropped and 121 kept. The
// release at 121 adds no second copy of that point.
TEST_F(EditorTest, AFreehandStrokeGainsAPointOnlyBeyondTwoPixels)
{
    useTool(QStringLiteral("draw"));
    press({100, 100});
    moveHeld({115, 100});  // past the drag threshold: the stroke starts at the press
    for (double x = 116.5; x <= 121; x += 1.5)
        moveHeld({x, 100});
    release({121, 100});
    ASSERT_EQ(editor->elements().size(), 1);
    PointList expected;
    for (double x : {100.0, 115.0, 118.0, 121.0})
        expected << rel({x, 100});
    EXPECT_EQ(*editor->elements().first().pathPoints(), expected);
}

// ---- selecting, moving, resizing ----

TEST_F(EditorTest, AClickSelectsTheTopmostElementUnderThePointer)
{
    // Drawn with the tool the fixture starts with: a red rectangle with a line of 4, as the sync
    // check below expects.
    drag({{100, 100}, {200, 200}});
    useTool(QStringLiteral("circle"), 8, Qt::green);
    drag({{150, 40}, {250, 160}});  // its outline passes through the rectangle's top edge at (150, 100)
    ASSERT_EQ(editor->elements().size(), 2);

    // The circle is centred at (200, 100), so this point lies 10 pixels from its middle and far
    // from its outline; a hit on the interior would wrongly pick the circle.
    click({190, 100});  // the rectangle's top edge, inside the circle but off its outline
    EXPECT_EQ(editor->interaction().selectedElementIndex(), 0);
    ASSERT_FALSE(syncs.empty());
    // Selecting reports the element's own tool, width and colour, although circle, 8 and green
    // were the last ones set.
    EXPECT_EQ(syncs.back(), std::make_tuple(QStringLiteral("rectangle"), 4, QColor(red)));
    // This is also the top-centre handle of the rectangle selected just before; a plain click
    // still goes to the topmost element.
    click({150, 100});  // on both: the one on top
    EXPECT_EQ(editor->interaction().selectedElementIndex(), 1);
    click({250, 100});  // the circle alone
    EXPECT_EQ(editor->interaction().selectedElementIndex(), 1);
    EXPECT_EQ(syncs.back(), std::make_tuple(QStringLiteral("circle"), 8, QColor(Qt::green)));
    click({300, 250});  // nothing
    EXPECT_FALSE(editor->interaction().selectedElementIndex());
}

TEST_F(EditorTest, AMoveRecordsOneCommandAndAMoveBackToTheStartNone)
{
    drag({{100, 100}, {200, 150}});
    // A copy, not a reference, because the list changes with the move and the undo below compares
    // against the old state.
    const DrawingElement before = editor->elements().first();
    const qsizetype commands = editor->history().size();

    // Pressed between the top-left handle at x = 100 and the top-centre one at x = 150, where the
    // edge moves the shape instead of resizing it. The drag shifts by (30, 20), so (100, 100)
    // becomes (130, 120).
    drag({{125, 100}, {145, 110}, {155, 120}});  // from the top edge, off its handles
    EXPECT_EQ(editor->history().size(), commands + 1);
    EXPECT_POINT(absolute().first().startPoint(), QPointF(130, 120));
    EXPECT_POINT(absolute().first().endPoint(), QPointF(230, 170));
    EXPECT_EQ(editor->interaction().selectedElementIndex(), 0);
    const DrawingElement moved = editor->elements().first();

    // Grabs the top edge at its new height, y = 120. The shape does move on the way, but with no
    // net change no command may be recorded.
    drag({{160, 120}, {220, 160}, {160, 120}});  // there and back
    EXPECT_EQ(editor->history().size(), commands + 1);
    EXPECT_EQ(editor->elements().first(), moved);

    // One undo reaches the original place only if the drag there and back left nothing in the
    // history.
    editor->undo();
    EXPECT_EQ(editor->elements().first(), before);
}

// The handle is dragged to the point "to"; "start" and "end" are the corners expected afterwards,
// in display pixels.
struct ResizeCase {
    ResizeHandle handle;
    QPointF to;
    QPointF start;
    QPointF end;
};

class Resize : public EditorTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(Resize, DraggingAHandleMovesThatSideOrCornerToThePointer)
{
    drag({{100, 100}, {200, 160}});
    const DrawingElement shape = absolute().first();
    // Asks the editor's own geometry for the handle, so the press lands on it exactly. The shape
    // needs no selecting click first, having just been drawn.
    const QPointF grab = DrawingUtils::handlePosition(shape, GetParam().handle);
    drag({grab, GetParam().to});
    // One command for drawing and one for the resize.
    EXPECT_EQ(editor->history().size(), 2);
    const DrawingElement resized = absolute().first();
    EXPECT_POINT(resized.startPoint(), GetParam().start);
    EXPECT_POINT(resized.endPoint(), GetParam().end);
    editor->undo();
    EXPECT_EQ(absolute().first(), shape);
}

// The shape spans (100, 100) to (200, 160). A corner handle changes one coordinate of each point:
// bottomLeft dragged to (60, 200) sets the start's x to 60 and the end's y to 200. A side handle
// changes a single coordinate. No case drags a side past the opposite one, so start stays top
// left.
INSTANTIATE_TEST_SUITE_P(
    EachHandle, Resize,
    ::testing::Values(ResizeCase{ResizeHandle::topLeft, {80, 70}, {80, 70}, {200, 160}},
                      ResizeCase{ResizeHandle::topCenter, {150, 60}, {100, 60}, {200, 160}},
                      ResizeCase{ResizeHandle::topRight, {260, 90}, {100, 90}, {260, 160}},
                      ResizeCase{ResizeHandle::centerLeft, {40, 130}, {40, 100}, {200, 160}},
                      ResizeCase{ResizeHandle::centerRight, {300, 130}, {100, 100}, {300, 160}},
                      ResizeCase{ResizeHandle::bottomLeft, {60, 200}, {60, 100}, {200, 200}},
                      ResizeCase{ResizeHandle::bottomCenter, {150, 250}, {100, 100}, {200, 250}},
                      ResizeCase{ResizeHandle::bottomRight, {320, 280}, {100, 100}, {320, 280}}));

TEST_F(EditorTest, AnArrowsTailAndHeadGoExactlyToThePointer)
{
    useTool(QStringLiteral("arrow"));
    drag({{100, 100}, {250, 180}});
    // The fractional target shows that the head is not rounded to whole pixels. The tail must stay
    // at (100, 100), where the next drag grabs it.
    drag({{250, 180}, {300, 220}, {301.5, 222.5}});
    EXPECT_POINT(absolute().first().endPoint(), QPointF(301.5, 222.5));
    drag({{100, 100}, {40, 30}});
    EXPECT_POINT(absolute().first().startPoint(), QPointF(40, 30));
    EXPECT_EQ(editor->history().size(), 3);
}

TEST_F(EditorTest, FreehandStrokesAreNeverDraggedADragOverThemDrawsANewShape)
{
    useTool(QStringLiteral("draw"));
    drag({{50, 150}, {350, 150}});
    useTool(QStringLiteral("rectangle"));
    // The press lies right on the stroke. A new element is appended, so the rectangle is found at
    // index 1.
    drag({{200, 150}, {260, 200}});
    ASSERT_EQ(editor->elements().size(), 2);
    EXPECT_EQ(editor->elements().at(1).type(), DrawingType::rectangle);
}

// ---- hover ----

struct CursorCase {
    QPointF at;
    Qt::CursorShape cursor;
};

class HoverCursor : public EditorTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(HoverCursor, ShowsTheCursorOfWhatLiesUnderThePointer)
{
    drag({{100, 100}, {200, 160}});
    hover(GetParam().at);
    // Checks both the cursor the interaction decided on and the one the widget really shows, since
    // the first could change without reaching the second.
    EXPECT_EQ(editor->interaction().currentCursor(), GetParam().cursor);
    EXPECT_EQ(editor->cursor().shape(), GetParam().cursor);
}

// For a rectangle from (100, 100) to (200, 160): the eight handles show resize cursors, and
// opposite handles share one. (125, 101) is on the edge between two handles and offers a move. The
// middle (150, 130) keeps the arrow because only the outline reacts.
INSTANTIATE_TEST_SUITE_P(EachTarget, HoverCursor,
                         ::testing::Values(CursorCase{{150, 100}, Qt::SizeVerCursor},
                                           CursorCase{{150, 160}, Qt::SizeVerCursor},
                                           CursorCase{{200, 100}, Qt::SizeBDiagCursor},
                                           CursorCase{{100, 160}, Qt::SizeBDiagCursor},
                                           CursorCase{{100, 130}, Qt::SizeHorCursor},
                                           CursorCase{{200, 130}, Qt::SizeHorCursor},
                                           CursorCase{{100, 100}, Qt::SizeFDiagCursor},
                                           CursorCase{{200, 160}, Qt::SizeFDiagCursor},
                                           CursorCase{{125, 101}, Qt::SizeAllCursor},
                                           CursorCase{{150, 130}, Qt::ArrowCursor},
                                           CursorCase{{350, 250}, Qt::ArrowCursor}));

// ---- text ----

class TextTaps : public EditorTest {
public:
    // A text "Hello" committed with its field at (100, 100).
    void addText()
    {
        useTool(QStringLiteral("text"));
        click({100, 100});
        // A failed ASSERT leaves only addText(); the calling test goes on and may then fail at a
        // later step.
        ASSERT_TRUE(editor->textEditing().isEditingText());
        QTest::keyClicks(editor->textField(), QStringLiteral("Hello"));
        QTest::keyClick(editor->textField(), Qt::Key_Return);
        ASSERT_EQ(editor->elements().size(), 1);
        ASSERT_FALSE(editor->textEditing().isEditingText());
    }
};

TEST_F(TextTaps, TwoClicksOnATextOpenItWhenCloseInTimeAndPlaceElseTheySelectIt)
{
    addText();
    useTool(QStringLiteral("rectangle"));  // double clicks open texts with any tool
    const QPointF onText = absolute().first().startPoint() + QPointF(8, 6);
    struct Case {
        qint64 gap;
        QPointF offset;  // of the second click
        bool opens;
        // Compared only when the pair opens nothing; nullopt means that the second click cleared
        // the selection.
        std::optional<qsizetype> selected;
    };
    // 600 ms is too late, so the text is merely selected. 60 pixels away is too far and hits free
    // area, which drops the selection. 10 pixels and 499 ms are still within the limits and open
    // the field.
    for (const Case c : {Case{600, {0, 0}, false, 0}, Case{400, {60, 0}, false, std::nullopt},
                         Case{400, {10, 0}, true, 0}, Case{499, {0, 0}, true, 0}}) {
        // Keeps the first click from pairing with the last one of the previous round.
        clock += 5000;
        click(onText);
        clock += c.gap;
        click(onText + c.offset);
        EXPECT_EQ(editor->textEditing().isEditingText(), c.opens) << c.gap << " ms apart";
        if (c.opens) {
            EXPECT_EQ(editor->textEditing().currentEditingTextIndex(), 0);
            key(Qt::Key_Escape);  // closes the field, keeps the text
            EXPECT_FALSE(editor->textEditing().isEditingText());
            EXPECT_EQ(editor->elements().first().text(), QStringLiteral("Hello"));
        } else {
            EXPECT_EQ(editor->interaction().selectedElementIndex(), c.selected);
        }
    }
}

TEST_F(TextTaps, EscapeClosesTheOpenTextFieldFirstThenClearsTheSelection)
{
    addText();
    clock += 5000;  // not a double click with the tap that opened the field
    click(absolute().first().startPoint() + QPointF(8, 6));
    ASSERT_EQ(editor->interaction().selectedElementIndex(), 0);
    clock += 5000;
    // The text tool is still active from addText(), which is why a click on free area opens a
    // field here instead of clearing the selection.
    click({300, 250});  // a new field on free area; the selection stays
    ASSERT_TRUE(editor->textEditing().isEditingText());
    QTest::keyClicks(editor->textField(), QStringLiteral("World"));

    // Closing the field commits what was typed, so the list grows to two while the earlier
    // selection survives.
    key(Qt::Key_Escape);
    EXPECT_FALSE(editor->textEditing().isEditingText());
    ASSERT_EQ(editor->elements().size(), 2);
    EXPECT_EQ(editor->elements().at(1).text(), QStringLiteral("World"));
    EXPECT_EQ(editor->interaction().selectedElementIndex(), 0);

    key(Qt::Key_Escape);
    EXPECT_FALSE(editor->interaction().selectedElementIndex());
}

// ---- deleting ----

TEST_F(EditorTest, DeleteAndBackspaceRemoveTheSelectedElementAsOneUndoableStep)
{
    drag({{50, 50}, {100, 100}});
    drag({{150, 150}, {250, 250}});
    const DrawingElementList both = editor->elements();
    for (const int k : {int(Qt::Key_Delete), int(Qt::Key_Backspace)}) {
        // The click also falls on the left-centre handle, but without a drag it only selects.
        click({150, 200});  // the second one's left edge
        ASSERT_EQ(editor->interaction().selectedElementIndex(), 1);
        const size_t exported = exports.size();
        key(k);
        ASSERT_EQ(editor->elements().size(), 1);
        EXPECT_EQ(editor->elements().first(), both.first());
        EXPECT_FALSE(editor->interaction().selectedElementIndex());
        EXPECT_EQ(exports.size(), exported + 1);
        // The same key again finds no selection and must not fall back to the remaining element.
        key(k);  // nothing selected: nothing happens
        EXPECT_EQ(editor->elements().size(), 1);

        // Restores both elements, which the next round needs for its click at (150, 200).
        editor->undo();
        EXPECT_EQ(editor->elements(), both);
    }
    // Repeats the deletion made with Backspace, the last one undone.
    editor->redo();
    EXPECT_EQ(editor->elements().size(), 1);
    editor->undo();
    EXPECT_EQ(editor->elements(), both);
}

TEST_F(EditorTest, WithoutAToolTheEditorIgnoresThePointer)
{
    // Both the tool and the drawing mode are switched off, so the test does not tell which of them
    // alone would be enough.
    editor->setSelectedTool(std::nullopt);
    editor->setDrawingMode(false);
    drag({{100, 100}, {200, 200}});
    EXPECT_TRUE(editor->elements().isEmpty());
}

TEST_F(EditorTest, ClearingForgetsElementsHistoryAndSelection)
{
    drag({{100, 100}, {200, 200}});
    // Selects the rectangle by its left edge, so that there is a selection for the clearing to
    // drop.
    click({100, 150});
    editor->clearAllAnnotations();
    EXPECT_TRUE(editor->elements().isEmpty());
    EXPECT_FALSE(editor->interaction().selectedElementIndex());
    // Clearing is itself no undoable step: the history is empty afterwards.
    EXPECT_FALSE(editor->canUndo());
    ASSERT_TRUE(waitUntil([&] { return !undoStates.empty() && undoStates.back() == std::pair(false, false); }));
}

}  // namespace

namespace {

TEST_F(EditorTest, FocusFromTheKeyboardShowsARingAndAClickToDrawDoesNot)
{
    // The top edge, away from the rounded corners.
    const auto topEdge = [this] {
        const QImage shot = editor->grab().toImage();
        QList<QRgb> row;
        for (int x = 20; x < shot.width() - 20; x += 10)
            row << shot.pixel(x, 1);
        return row;
    };
    // The reference row must be taken without focus, or it could already contain the ring.
    editor->clearFocus();
    const QList<QRgb> plain = topEdge();

    editor->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    EXPECT_NE(topEdge(), plain);

    // The click draws nothing and leaves the focus where it is, so a top edge equal to the plain
    // one means that only the ring went away.
    QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(topEdge(), plain);
}

}  // namespace
