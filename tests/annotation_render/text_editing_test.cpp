/*
 * Types into the inline text field of a drawing surface and checks what reaches the document, its
 * history and the painted image. The fixture is itself the viewport: TextEditingMixin opens, reads
 * and closes the field through the overrides, which forward to a SurfaceTextField, and commitsTo
 * links that field back to the mixin so that user input can end an edit. Finished texts land in
 * the AnnotationDocument, whose element list, undo history and edited signal the cases read. Field
 * positions are surface pixels, while stored corners are relative to the image whenever bounds are
 * set.
 */
#include "features/editor/annotation_document.h"
#include "features/editor/annotation_text_layout.h"
#include "features/editor/coordinate_transformer.h"
#include "features/editor/drawing_painter.h"
#include "features/editor/inline_text_field.h"
#include "features/editor/surface_text_field.h"
#include "features/editor/text_editing_mixin.h"

#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QWidget>

using namespace kestrum::app;
using kestrum::test::waitUntil;

namespace {

// An editor surface in a window, with its document (element list and
// history), and the inline text editing on it.
class TextEditing : public ::testing::Test, public AnnotationViewport {
public:
    QWidget window;
    QWidget* surface = new QWidget(&window);
    QLineEdit* elsewhere = new QLineEdit(&window);
    AnnotationDocument document;
    // Refers to the document's own list, so reads after a commit or an undo see the current state.
    // The document must stay declared above the two references.
    const DrawingElementList& elements = document.elements();
    const CommandHistory& history = document.history();
    // While empty, corners are stored as plain surface coordinates; once a case sets it, they
    // become fractions of the image's size.
    std::optional<QRectF> bounds;
    // Code 8 gives 24-pixel text, which the height checks below count on. SetUp copies it and the
    // colour into the document, so changing them later in a case does not restyle new texts.
    int sizeCode = 8;
    QColor color = Qt::magenta;
    int completions = 0;
    std::unique_ptr<TextEditingMixin> text;
    // Declared after the mixin and so destroyed before it, because the field was given a reference
    // to the mixin to commit to.
    std::unique_ptr<SurfaceTextField> fieldOnSurface;

    std::optional<QRectF> imageBounds() const override { return bounds; }
    void openTextField(QPointF at, const QString& content, const InlineTextStyle& style, bool selectAll) override
    {
        fieldOnSurface->open(at, content, style, selectAll);
    }
    void closeTextField() override { fieldOnSurface->close(); }
    QString textFieldContent() const override { return fieldOnSurface->content(); }

    void SetUp() override
    {
        window.resize(800, 600);
        surface->setGeometry(0, 0, 800, 560);
        elsewhere->setGeometry(0, 570, 200, 24);
        document.setStrokeStyle(sizeCode, color);
        // Connected after the stroke style is set, so that nothing from that call can be counted
        // as a finished edit.
        QObject::connect(&document, &AnnotationDocument::edited, [this] { ++completions; });
        fieldOnSurface = std::make_unique<SurfaceTextField>(surface);
        text = std::make_unique<TextEditingMixin>(document, *this);
        fieldOnSurface->commitsTo(*text);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Qt gives keyboard focus only to widgets in the active window, and both the focus waits
        // and the focus-loss commit depend on it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    InlineTextField* field() const { return fieldOnSurface->field(); }

    void open(QPointF at)
    {
        text->startInlineTextEditing(at);
        ASSERT_TRUE(field());
        // Focus may arrive only after events are processed. A case that commits by losing focus
        // needs the field to have it first.
        ASSERT_TRUE(waitUntil([&] { return field()->hasFocus(); }));
    }

    void type(const QString& keys) { QTest::keyClicks(field(), keys); }
    // Without modifiers this commits the text; with Shift it breaks the line and editing goes on.
    void enter(Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(field(), Qt::Key_Return, modifiers); }

    QStringList texts() const
    {
        QStringList out;
        for (const DrawingElement& e : elements)
            out << e.text().value_or(QStringLiteral("<none>"));
        return out;
    }
};

TEST_F(TextEditing, EveryCommitPathStoresTheTrimmedTextAtTheFieldCornerPlusFiveThree)
{
    struct Path {
        const char* name;
        std::function<void(TextEditing&)> commit;
    };
    const Path paths[] = {
        {"Enter", [](TextEditing& t) { t.enter(); }},
        {"press outside", [](TextEditing& t) { QTest::mousePress(t.surface, Qt::LeftButton, {}, QPoint(600, 400)); }},
        {"focus loss", [](TextEditing& t) { t.elsewhere->setFocus(Qt::MouseFocusReason); }},
        {"a second field", [](TextEditing& t) { t.text->startInlineTextEditing({300, 300}); }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        document.clear();
        // Reset after clear, so that an edit reported by clearing is not counted with the commit.
        completions = 0;
        // Opening a field while another is open commits the first, as the fourth path shows, so
        // one still open is settled before the next round begins.
        if (text->isEditingText())
            text->saveCurrentText();
        open({100, 100});
        type(QStringLiteral("  two words  "));
        // A new text has no index in the element list until it is committed.
        EXPECT_EQ(text->currentEditingTextIndex(), std::nullopt);
        path.commit(*this);
        ASSERT_EQ(texts(), QStringList{"two words"});
        const DrawingElement& e = elements.first();
        EXPECT_EQ(e.type(), DrawingType::text);
        // The field opened at (100, 100) and its text sits 5 pixels right and 3 down from that
        // corner. Start and end are the same point, since the extent is kept in textWidth and
        // textHeight.
        EXPECT_EQ(e.startPoint(), QPointF(105, 103));
        EXPECT_EQ(e.endPoint(), QPointF(105, 103));
        EXPECT_EQ(e.strokeWidth(), 8);
        EXPECT_EQ(e.strokeColor(), QColor(Qt::magenta));
        // Measured without the typed outer spaces, so the stored width has to be that of the
        // trimmed text.
        const QSizeF measured = paintedText(QStringLiteral("two words"), 8).size();
        EXPECT_EQ(e.textWidth(), measured.width());
        EXPECT_EQ(e.textHeight(), 24.0);
        EXPECT_TRUE(history.canUndo());
        // Closing the field after a commit can also take its focus away; exactly one report shows
        // that the text was not committed a second time.
        EXPECT_EQ(completions, 1);
        // Converted to std::string to compare the characters, as == on two C strings would compare
        // pointers.
        if (std::string(path.name) == "a second field") {
            EXPECT_TRUE(text->isEditingText());
            EXPECT_EQ(text->textEditPosition(), QPointF(300, 300));
            EXPECT_EQ(field()->content(), QString());
        } else {
            EXPECT_FALSE(text->isEditingText());
            // The closed field is expected to be hidden, not gone: field() still has to return the
            // widget here.
            EXPECT_FALSE(field()->isVisible());
        }
    }
}

TEST_F(TextEditing, TheCornerIsStoredRelativeToTheImageAndShiftEnterBreaksTheLine)
{
    bounds = QRectF(50, 40, 400, 300);
    open({100, 100});
    type(QStringLiteral("one"));
    enter(Qt::ShiftModifier);
    type(QStringLiteral("two"));
    EXPECT_TRUE(text->isEditingText());
    EXPECT_EQ(field()->content(), QStringLiteral("one\ntwo"));
    enter();
    ASSERT_EQ(texts(), QStringList{"one\ntwo"});
    // The text corner is (105, 103). Less the image's origin that is (55, 63), divided by its 400
    // by 300 size, about (0.1375, 0.21).
    EXPECT_EQ(elements.first().startPoint(), QPointF(55.0 / 400, 63.0 / 300));
    // Two lines of 24 pixels, without the field's padding.
    EXPECT_EQ(elements.first().textHeight(), 48.0);
}

TEST_F(TextEditing, AnEmptyFieldAddsNothingAndReportsNothing)
{
    // Both inputs are empty once trimmed, so the second round also starts from an untouched
    // document.
    for (const QString& typed : {QString(), QStringLiteral("   ")}) {
        open({100, 100});
        type(typed);
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(500, 500));
        EXPECT_FALSE(text->isEditingText());
        EXPECT_TRUE(elements.isEmpty());
        EXPECT_FALSE(history.canUndo());
        EXPECT_EQ(completions, 0);
    }
}

TEST_F(TextEditing, APressInsideTheFieldKeepsItOpen)
{
    open({100, 100});
    type(QStringLiteral("abc"));
    const QRectF rect = text->getCurrentTextEditorRect();
    EXPECT_EQ(rect.topLeft(), QPointF(100, 100));
    // One 24-pixel line plus 6 pixels of vertical padding, of which the text's offset from the
    // corner takes 3.
    EXPECT_EQ(rect.height(), 24 + 6);
    text->maybeCommitTextAt(rect.center());
    EXPECT_TRUE(text->isEditingText());
    // One pixel beyond the corner in both directions is already outside and commits.
    text->maybeCommitTextAt(rect.bottomRight() + QPointF(1, 1));
    EXPECT_FALSE(text->isEditingText());
    EXPECT_EQ(texts(), QStringList{"abc"});
}

TEST_F(TextEditing, ChangingAnExistingTextIsOneUndoableStepAndEmptyingKeepsIt)
{
    bounds = QRectF(0, 0, 800, 560);
    // The text corner for a field at (200, 150), which is 5 and 3 pixels less; the check of
    // textEditPosition below expects that step back.
    const QPointF corner = CoordinateTransformer::absoluteToRelative({205, 153}, bounds);
    // The width of 30 is made up rather than measured, so finding it again after undo proves that
    // the old element came back as it was.
    document.setElements({DrawingElement(DrawingType::text, corner, corner, 2, Qt::cyan,
                                         {.text = QStringLiteral("keep"), .textWidth = 30.0, .textHeight = 12.0})});

    text->startEditingExistingText(0, elements.first());
    ASSERT_TRUE(waitUntil([&] { return field()->hasFocus(); }));
    EXPECT_EQ(text->currentEditingTextIndex(), 0);
    EXPECT_EQ(text->textEditPosition(), QPointF(200, 150));
    // The style comes from the element being edited, not from the document's current 8 and
    // magenta.
    EXPECT_EQ(text->getInlineTextStyle().sizeCode, 2);
    EXPECT_EQ(text->getInlineTextStyle().color, QColor(Qt::cyan));
    EXPECT_EQ(field()->textCursor().selectedText(), QStringLiteral("keep")) << "the whole text is selected";
    QTest::keyClick(field(), Qt::Key_Backspace);
    EXPECT_EQ(field()->content(), QString());
    enter();
    EXPECT_EQ(texts(), QStringList{"keep"});
    // Emptying an existing text still reports an edit although the text is kept, unlike an empty
    // new field, which reports nothing.
    EXPECT_EQ(completions, 1);

    text->startEditingExistingText(0, elements.first());
    ASSERT_TRUE(waitUntil([&] { return field()->hasFocus(); }));
    // The whole text is selected on opening, so typing replaces "keep" instead of adding to it.
    type(QStringLiteral("changed  "));
    enter();
    ASSERT_EQ(texts(), QStringList{"changed"});
    EXPECT_EQ(elements.first().startPoint(), corner) << "committed where it was";
    EXPECT_EQ(elements.first().strokeWidth(), 2);
    EXPECT_EQ(elements.first().strokeColor(), QColor(Qt::cyan));
    EXPECT_EQ(elements.first().textWidth(), paintedText(QStringLiteral("changed"), 2).size().width());
    EXPECT_EQ(history.size(), 1) << "emptying recorded nothing, the change one step";
    EXPECT_EQ(completions, 2);

    ASSERT_TRUE(document.undo());
    EXPECT_EQ(texts(), QStringList{"keep"});
    EXPECT_EQ(elements.first().textWidth(), 30.0);
    ASSERT_TRUE(document.redo());
    EXPECT_EQ(texts(), QStringList{"changed"});
}

TEST_F(TextEditing, UndoAndRedoWalkNewTextsAndTheirEditsInTheOrderMade)
{
    bounds = QRectF(0, 0, 800, 560);
    open({100, 100});
    type(QStringLiteral("first"));
    enter();
    open({100, 300});
    type(QStringLiteral("second"));
    enter();
    text->startEditingExistingText(0, elements.first());
    ASSERT_TRUE(waitUntil([&] { return field()->hasFocus(); }));
    // End drops the selection made on opening and puts the caret after "first"; without it the
    // typing would replace the word.
    QTest::keyClick(field(), Qt::Key_End);
    type(QStringLiteral(" EDIT"));
    enter();
    ASSERT_EQ(texts(), (QStringList{"first EDIT", "second"}));

    const QList<QStringList> states{{}, {"first"}, {"first", "second"}, {"first EDIT", "second"}};
    // More undos than the three recorded steps, so the surplus calls also check that undoing at
    // the start does no harm.
    for (int i = 0; i < 10; ++i)
        document.undo();
    EXPECT_EQ(texts(), states.at(0));
    for (qsizetype step = 1; step < states.size(); ++step) {
        ASSERT_TRUE(document.redo());
        EXPECT_EQ(texts(), states.at(step)) << "redo " << step;
    }
    EXPECT_FALSE(document.canRedo());
    // The list is at the last state, index 3, so the first undo must reach index 2. qsizetype is
    // signed, which lets the loop end below zero.
    for (qsizetype step = states.size() - 2; step >= 0; --step) {
        ASSERT_TRUE(document.undo());
        EXPECT_EQ(texts(), states.at(step)) << "undo back to " << step;
    }
}

TEST_F(TextEditing, TheFieldGrowsWithItsTextButStaysClearOfTheWindowsRightEdge)
{
    const QString longText = QStringLiteral("a rather long line of text that needs room");
    const double natural = paintedText(longText, sizeCode).size().width();
    // Must exceed both width limits used below, 100 and 800 - 500 - 20 = 280, or the text would
    // fit without reaching them.
    ASSERT_GT(natural, 300);

    open({100, 100});
    const int empty = field()->width();
    EXPECT_GE(empty, 20);
    EXPECT_LE(empty, 30);
    EXPECT_EQ(field()->height(), 24 + 6);
    type(longText);
    // The text's own width plus 5 pixels of padding on each side.
    EXPECT_GE(field()->width(), natural + 10);
    EXPECT_EQ(field()->height(), 24 + 6) << "one line";
    enter();

    // 50 pixels from the right edge: the field may still grow to 100 and wraps there.
    open({750, 100});
    type(longText);
    // The window's width less the position and 20 would leave only 30 here, so 100 acts as the
    // lowest limit.
    EXPECT_EQ(field()->width(), 100);
    // Two lines with padding already make 2 * 24 + 6 = 54, so this asks for at least one wrap.
    EXPECT_GT(field()->height(), 2 * 24);
    EXPECT_EQ(field()->pos(), QPoint(750, 100));
    enter();

    // Further left the limit is the window's width less the position and 20.
    open({500, 200});
    type(longText);
    EXPECT_EQ(field()->width(), 800 - 500 - 20);
    enter();
}

TEST_F(TextEditing, TheFieldUsesTheAnnotationsFontAndAnAccessibleName)
{
    open({100, 100});
    EXPECT_EQ(field()->font().pixelSize(), 24);
    EXPECT_EQ(field()->font().weight(), QFont::Medium);
    EXPECT_EQ(field()->palette().color(QPalette::Text), QColor(Qt::magenta));
    EXPECT_FALSE(field()->accessibleName().isEmpty());
    EXPECT_EQ(text->getInlineTextStyle().fontSize(), 24);
}

// The box of the pixels of one colour, offset by origin.
QRect inkBox(const QImage& image, QColor ink, QPoint origin)
{
    // Starts null and grows by uniting single pixels, so an image without ink gives an empty box.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The tolerance takes in slightly blended glyph edges: for magenta, red and blue must
            // be above 195 and green below 60.
            if (c.alpha() > 128 && std::abs(c.red() - ink.red()) < 60 && std::abs(c.green() - ink.green()) < 60
                && std::abs(c.blue() - ink.blue()) < 60)
                box |= QRect(x + origin.x(), y + origin.y(), 1, 1);
        }
    return box;
}

TEST_F(TextEditing, TheFieldShowsItsTextExactlyWhereItWillBePainted)
{
    // A window style sheet with its own text colour does not recolour the field.
    window.setStyleSheet(QStringLiteral("QWidget { color: #00ff00; }"));
    open({100, 100});
    type(QStringLiteral("Hg Ty"));
    // Hides the caret, which would otherwise count as ink and widen the box.
    field()->setCursorWidth(0);
    // Grabbed before Enter closes the field. Adding the field's position turns its own pixels into
    // surface coordinates, the ones the canvas uses.
    const QRect typed = inkBox(field()->grab().toImage(), color, field()->pos());
    enter();
    ASSERT_EQ(elements.size(), 1);

    // The same size as the surface. No bounds are set in this case, so the stored corner is a
    // pixel position on the canvas.
    QImage canvas(800, 560, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    DrawingPainter painter;
    painter.elements = elements;
    QPainter p(&canvas);
    painter.paint(p);
    // Painting has to be finished before the image is read.
    p.end();
    const QRect painted = inkBox(canvas, color, QPoint());
    // Without this, two empty boxes would agree and the case would pass with nothing drawn.
    ASSERT_FALSE(painted.isEmpty());
    EXPECT_LE(std::abs(typed.left() - painted.left()), 1);
    EXPECT_LE(std::abs(typed.top() - painted.top()), 1);
    EXPECT_LE(std::abs(typed.bottom() - painted.bottom()), 1);
    EXPECT_LE(std::abs(typed.right() - painted.right()), 1);
}

}  // namespace
