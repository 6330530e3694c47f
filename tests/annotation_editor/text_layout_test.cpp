// A text is committed as its field showed it: the same line breaks, the same
// width and, for right-to-left scripts, the same alignment, on screen and in
// the exported image; presses and double clicks find it where it is painted.
// Each case types into the editor's field, commits, and checks the export.

#include "editor_fixture.h"

#include "features/editor/annotation_text_layout.h"
#include "features/editor/drawing_utils.h"
#include "features/editor/inline_text_field.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>

using namespace kestrum;
using namespace kestrum::app;
using test::EditorTest;

namespace {

constexpr QRgb kInk = 0xFFF44336;

// The box of the pixels close to the ink colour, offset by origin and cut to within.
QRect inkBox(const QImage& image, QPoint origin = {}, QRect within = {})
{
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    const QColor ink = QColor::fromRgba(kInk);
    QRect box;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = QColor::fromRgba(line[x]);
            const QPoint at(x + origin.x(), y + origin.y());
            if (c.alpha() > 128 && std::abs(c.red() - ink.red()) < 50 && std::abs(c.green() - ink.green()) < 50 &&
                std::abs(c.blue() - ink.blue()) < 50 && (within.isNull() || within.contains(at)))
                box |= QRect(at, QSize(1, 1));
        }
    }
    return box;
}

// Lines the field's document shows.
int fieldLines(const InlineTextField& field)
{
    int lines = 0;
    for (QTextBlock b = field.document()->begin(); b.isValid(); b = b.next())
        lines += b.layout() ? b.layout()->lineCount() : 0;
    return lines;
}

QString repeated(const QString& piece, int length)
{
    QString out;
    while (out.size() < length)
        out += piece;
    out.truncate(length);
    return out;
}

// What a case types: pasted at once, then key by key ("\n" is Shift+Enter).
struct Script {
    const char* name;
    int sizeCode;
    QPointF at;
    QString pasted;
    QString typed;
    bool wraps;
    bool rightToLeft;
};

class TextLayout : public EditorTest {
public:
    void SetUp() override
    {
        EditorTest::SetUp();
        // A plain white capture, so the ink is all the text; a window just
        // wider than the editor, so the field wraps on the image.
        QImage white(800, 600, QImage::Format_RGB32);
        white.fill(Qt::white);
        editor->setImage(white);
        window.resize(420, 320);
        ASSERT_TRUE(test::waitUntil([&] { return window.width() == 420; }));
    }

    void typeKeys(const QString& text)
    {
        for (const QChar c : text) {
            QWidget* field = editor->textField();
            if (c == QLatin1Char('\n')) {
                QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &release);
        }
    }
};

TEST_F(TextLayout, ACommittedTextIsPaintedExportedAndHitWhereItsFieldShowedIt)
{
    const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog near the riverbank ");
    const Script scripts[] = {
        {"a short line", 8, {40, 40}, {}, QStringLiteral("Hg Ty"), false, false},
        {"a long line wraps", 4, {20, 30}, {}, sentence + sentence + QStringLiteral("end"), true, false},
        {"a word longer than the field breaks inside", 4, {20, 30}, {}, repeated(QStringLiteral("abcdefghij"), 70),
         true, false},
        {"line breaks and wrapping together", 2, {30, 60}, {}, QStringLiteral("first\n") + sentence + sentence + "end",
         true, false},
        {"Arabic", 8, {60, 80}, {}, QStringLiteral("مرحبا بالعالم"), false, true},
        {"Hebrew under a longer Latin line", 4, {60, 80}, {}, QStringLiteral("Latin words first\nשלום עולם"), false,
         true},
        {"Arabic wraps", 4, {20, 40}, {}, repeated(QStringLiteral("مرحبا بالعالم الجميل "), 150), true, true},
        {"ten thousand characters", 2, {20, 20}, repeated(sentence, 10'000), QStringLiteral(" end"), true, false},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        editor->clearAllAnnotations();
        exports.clear();
        window.resize(420, 320);
        ASSERT_TRUE(test::waitUntil([&] { return window.width() == 420; }));
        clock += 5000;
        useTool(QStringLiteral("text"), s.sizeCode, QColor::fromRgba(kInk));
        click(s.at);
        ASSERT_TRUE(editor->textEditing().isEditingText());
        InlineTextField* field = editor->textField();
        ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
        if (!s.pasted.isEmpty())
            field->insertPlainText(s.pasted);
        typeKeys(s.typed);
        const QString content = field->content();
        ASSERT_EQ(content, s.pasted + s.typed);

        // What the field shows, on the surface.
        field->setCursorWidth(0);
        const QRect surface = editor->rect();
        const QRect shown = inkBox(field->grab().toImage(), field->pos(), surface);
        const int lines = fieldLines(*field);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(lines > 1 + int(content.count(QLatin1Char('\n'))), s.wraps) << lines << " lines";

        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_FALSE(editor->textEditing().isEditingText());
        ASSERT_EQ(editor->elements().size(), 1);
        const DrawingElement text = absolute().first();
        EXPECT_EQ(text.text(), content);
        const AnnotationTextLayout layout = paintedText(*text.text(), text.strokeWidth(), text.textWidth());
        EXPECT_EQ(layout.lineCount(), lines) << "the field's line breaks";
        EXPECT_EQ(layout.wraps(), s.wraps);
        EXPECT_EQ(text.textHeight(), lines * annotationFontSize(s.sizeCode));
        if (s.wraps) {
            EXPECT_EQ(text.textWidth(), *field->wrapWidth()) << "the field's width";
        }

        // Painted where the field showed it, on screen and in the export
        // (the image at twice the shown size).
        const QRect painted = inkBox(editor->grab().toImage(), {}, surface);
        // The field's document and the painter may round glyph positions of
        // a long line differently, by a small fraction of a pixel per glyph.
        const int slack = 1 + std::max(shown.width(), shown.height()) / 150;
        for (const auto& [edge, a, b] : {std::tuple{"left", shown.left(), painted.left()},
                                         std::tuple{"right", shown.right(), painted.right()},
                                         std::tuple{"top", shown.top(), painted.top()},
                                         std::tuple{"bottom", shown.bottom(), painted.bottom()}})
            EXPECT_LE(std::abs(a - b), slack) << edge << " on screen: field " << a << ", painted " << b;
        ASSERT_FALSE(exports.empty());
        const QImage exported = lastExport();
        ASSERT_EQ(exported.size(), QSize(800, 600));
        const QRect out = inkBox(exported);
        for (const auto& [edge, a, b] : {std::tuple{"left", 2 * shown.left(), out.left()},
                                         std::tuple{"right", 2 * shown.right() + 1, out.right()},
                                         std::tuple{"top", 2 * shown.top(), out.top()},
                                         std::tuple{"bottom", 2 * shown.bottom() + 1, out.bottom()}})
            EXPECT_LE(std::abs(a - b), 2 * slack + 1) << edge << " exported: field " << a << ", exported " << b;
        if (s.rightToLeft) {
            // The last line ends at the text's right edge.
            const int fontSize = annotationFontSize(s.sizeCode);
            const QRect band(0, int(text.startPoint().y()) + (lines - 1) * fontSize, surface.width(), fontSize);
            const QRect last = inkBox(editor->grab().toImage(), {}, band & surface);
            ASSERT_FALSE(last.isEmpty());
            EXPECT_LE(std::abs(last.right() + 1 - (text.startPoint().x() + layout.size().width())), 2)
                << "aligned to the right";
        }

        // Hits where it shows: a press on its last visible line moves it, a
        // press beside it does not; a double click there opens it.
        const QPointF lastLine(painted.center().x(), std::min(painted.bottom(), surface.bottom() - 4) - 3);
        EXPECT_TRUE(DrawingUtils::isPointOnElementBorder(text, lastLine));
        const QPointF beside(text.startPoint().x() + layout.size().width() + 4, painted.top() + 4);
        EXPECT_FALSE(DrawingUtils::isPointOnElementBorder(text, beside));
        useTool(QStringLiteral("rectangle"), 4, QColor::fromRgba(kInk));
        clock += 5000;
        drag({lastLine, lastLine + QPointF(0, 12)});
        ASSERT_EQ(editor->elements().size(), 1) << "moved, not drawn over";
        EXPECT_EQ(absolute().first().startPoint(), text.startPoint() + QPointF(0, 12));
        EXPECT_EQ(absolute().first().textWidth(), text.textWidth()) << "moving keeps the width";
        // A wider window leaves the field more room; the text keeps its lines.
        window.resize(600, 320);
        ASSERT_TRUE(test::waitUntil([&] { return window.width() == 600; }));
        clock += 5000;
        click(lastLine + QPointF(0, 12));
        clock += 100;
        click(lastLine + QPointF(0, 12));
        ASSERT_TRUE(editor->textEditing().isEditingText());
        EXPECT_EQ(editor->textEditing().currentEditingTextIndex(), 0);
        EXPECT_EQ(editor->textField()->content(), content);
        EXPECT_EQ(fieldLines(*editor->textField()), lines) << "opened again with the same lines";
        key(Qt::Key_Escape);
        EXPECT_FALSE(editor->textEditing().isEditingText());
    }
}

TEST_F(TextLayout, UndoInTheFieldTakesRightToLeftTypingBackToAnEmptyField)
{
    useTool(QStringLiteral("text"), 4, QColor::fromRgba(kInk));
    click({40, 40});
    ASSERT_TRUE(editor->textEditing().isEditingText());
    InlineTextField* field = editor->textField();
    typeKeys(QStringLiteral("abc\nשלום\nمرحبا"));
    QStringList seen{field->content()};
    for (int i = 0; i < 10 && !field->content().isEmpty(); ++i) {
        field->undo();
        seen << field->content();
    }
    EXPECT_EQ(field->content(), QString()) << seen.join(QStringLiteral(" | ")).toStdString();
    for (qsizetype i = 1; i < seen.size(); ++i)
        EXPECT_NE(seen.at(i), seen.at(i - 1)) << "every undo takes something back";
}

}  // namespace
