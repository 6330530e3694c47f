// Prints the median time of typing one character into the editor's inline
// field while it holds a text of 10,000 characters (the key handled, the
// field refitted and repainted), and of committing that text, painting one
// editor frame with it and hit testing it; for a Latin and an Arabic text.
// A frame at 60 Hz leaves 16 ms for a keystroke.

#include "run_stats.h"

#include "features/editor/drawing_overlay.h"
#include "features/editor/drawing_painter.h"
#include "features/editor/drawing_utils.h"
#include "features/editor/inline_text_field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include <cstdio>

using namespace kestrum;
using namespace kestrum::app;

namespace {

QString repeated(const QString& piece, int length)
{
    QString out;
    while (out.size() < length)
        out += piece;
    out.truncate(length);
    return out;
}

void typeCharacter(QWidget* field, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &release);
}

void run(const char* name, const QString& text, QChar typed)
{
    QWidget window;
    window.resize(1280, 800);
    auto* editor = new DrawingOverlay(&window);
    editor->setGeometry(0, 0, 1280, 800);
    QImage image(2560, 1600, QImage::Format_RGB32);
    image.fill(Qt::white);
    editor->setImage(image);
    editor->setSelectedTool(QStringLiteral("text"));
    editor->setStrokeStyle(4, Qt::red);
    editor->setDrawingMode(true);
    window.show();
    QApplication::processEvents();

    editor->_handleTapDown({40, 40});
    editor->_handleTap();
    InlineTextField* field = editor->textField();
    field->insertPlainText(text);
    QApplication::processEvents();
    std::printf("%s: %lld characters, field %d x %d\n", name, static_cast<long long>(field->content().size()),
                field->width(), field->height());

    // Typing: at the end, as one goes on writing, and in the middle, which
    // reflows everything after it.
    bench::printStats("type a character at the end", bench::timeRuns(50, [&] {
        field->moveCursor(QTextCursor::End);
        typeCharacter(field, typed);
        field->viewport()->repaint();
    }));
    bench::printStats("type a character in the middle", bench::timeRuns(50, [&] {
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(static_cast<int>(field->content().size() / 2));
        field->setTextCursor(cursor);
        typeCharacter(field, typed);
        field->viewport()->repaint();
    }));

    const bench::RunStats commit = bench::timeRuns(10, [&] {
        if (!editor->textEditing().isEditingText()) {
            editor->textEditing().startEditingExistingText(0, editor->elements().first());
        }
        editor->textEditing().saveCurrentText();
    });
    bench::printStats("commit (open again, save)", commit);

    QImage frame(editor->size(), QImage::Format_ARGB32_Premultiplied);
    bench::printStats("paint one editor frame (layer cache warm)", bench::timeRuns(20, [&] {
        QPainter p(&frame);
        editor->render(&p);
    }));
    const DrawingElement committed = editor->absoluteElements().first();
    bench::printStats("paint the text alone (no layer cache)", bench::timeRuns(20, [&] {
        QPainter p(&frame);
        DrawingPainter painter;
        painter.elements = {committed};
        painter.paint(p);
    }));
    bench::printStats("hit test (a copy that measures afresh)", bench::timeRuns(20, [&] {
        const DrawingElement fresh = committed.copyWith({.text = *committed.text()});
        DrawingUtils::isPointOnElementBorder(fresh, committed.startPoint() + QPointF(10, 10));
    }));
    bench::printStats("export at full resolution", bench::timeRuns(5, [&] { editor->renderExportImage(); }));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    run("Latin", repeated(QStringLiteral("The quick brown fox jumps over the lazy dog. "), 10'000), QLatin1Char('x'));
    run("Arabic", repeated(QStringLiteral("مرحبا بالعالم الجميل "), 10'000), QChar(0x0628));
    return 0;
}
