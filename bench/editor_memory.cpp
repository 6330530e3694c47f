/*
 * Measures what a long drawing session costs the image editor in memory and time, inside this
 * process. runEditorMemory shows a generated capture, feeds the editor synthetic mouse strokes,
 * undoes some of them and finally asks for the edited image. Memory is read between these phases
 * against a base taken before the first stroke, mostly after settle has let background work
 * finish. The peak is reset before drawing and before undoing, so each phase shows its own.
 */
#include "editor_memory.h"

#include "bench_scene.h"
#include "process_memory.h"

#include "features/dashboard/widgets/captured_image_display.h"
#include "features/editor/drawing_overlay.h"

#include <QApplication>
#include <QBuffer>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace kestrum::bench {

namespace {

using app::CapturedImageDisplay;
using app::DrawingOverlay;

constexpr QSize kCapture(2560, 1440);
constexpr int kStrokes = 600;
constexpr int kUndos = 150;
constexpr int kStepsPerStroke = 30;

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void settle()
{
    // Whatever the editor left running in the background (encodings) is part
    // of what an edit costs, so it is waited for before memory is read.
    QThreadPool::globalInstance()->waitForDone();
    // Several passes are made because handling a finished job's result can post further events.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

ResidentMemory now() { return residentMemory().value_or(ResidentMemory{}); }

// buttons is the state after the event, so a release passes none. sendEvent returns after the
// editor has handled the event, which keeps the steps in order.
void send(DrawingOverlay* editor, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, editor->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(editor, &event);
}

// A wavy pen stroke somewhere over the shown image, painted frame by frame as
// the pointer moves.
void stroke(DrawingOverlay* editor, int n)
{
    const QSizeF shown = editor->size();
    // The start moves with n and wraps round: on an editor 1600 wide, stroke 40 gives 1480 modulo
    // 1400, plus 20, so 100. The 200 held back leave room for the 180 a stroke runs to the right.
    // The editor has to be wider than 200 and higher than 120.
    const double x0 = std::fmod(37.0 * n, shown.width() - 200) + 20;
    const double y0 = std::fmod(23.0 * n, shown.height() - 120) + 20;
    send(editor, QEvent::MouseButtonPress, {x0, y0}, Qt::LeftButton);
    QPointF at(x0, y0);
    for (int i = 1; i <= kStepsPerStroke; ++i) {
        at = QPointF(x0 + 6.0 * i, y0 + 40 * std::sin(i / 4.0 + n));
        send(editor, QEvent::MouseMove, at, Qt::LeftButton);
        // repaint draws at once, where update would merge several steps into one paint and hide
        // their cost.
        editor->repaint();
    }
    send(editor, QEvent::MouseButtonRelease, at, Qt::NoButton);
    editor->repaint();
    QCoreApplication::processEvents();
}

void print(const char* what, const ResidentMemory& m, double base)
{
    std::printf("  %-34s RSS %7.1f MiB (%+7.1f)   peak %7.1f MiB (%+7.1f)\n", what, m.currentMiB,
                m.currentMiB - base, m.peakMiB, m.peakMiB - base);
}

}  // namespace

int runEditorMemory()
{
    QWidget window;
    window.resize(1600, 1000);
    auto* display = new CapturedImageDisplay(&window);
    display->setGeometry(window.rect());
    // What the dashboard keeps of the edited image, as its state does.
    std::optional<QByteArray> edited;
    int handedOver = 0;
    CapturedImageDisplay::Callbacks callbacks;
    // The latest PNG replaces the one before, so at most one is kept here, and the count tells how
    // often the editor handed one over.
    callbacks.onImageEdited = [&](QByteArray png) {
        edited = std::move(png);
        ++handedOver;
    };
    display->setCallbacks(std::move(callbacks));
    display->setImageData(pngOf(scene(kCapture)));
    display->setEditing(QStringLiteral("draw"), 4, QColor(0xFFF44336));
    window.show();
    DrawingOverlay* editor = display->editor();
    QElapsedTimer shown;
    shown.start();
    // Strokes are placed by the editor's size, so drawing has to wait until it has one; the wait
    // gives up after 10 s.
    while (editor->width() <= 0 && shown.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Painting once before the base is read puts what the first paint allocates into the base and
    // not into the strokes.
    editor->repaint();
    settle();

    const ResidentMemory base = now();
    std::printf("Editor memory: a %dx%d capture shown at %dx%d, %d pen strokes of %d steps, then %d undos\n",
                kCapture.width(), kCapture.height(), editor->width(), editor->height(), kStrokes, kStepsPerStroke,
                kUndos);
    print("image shown, nothing drawn", base, base.currentMiB);
    // Encoding and loading the capture may have used more memory than is held now; the reset keeps
    // that out of the drawing peak.
    resetPeak();

    QElapsedTimer timer;
    timer.start();
    for (int n = 1; n <= kStrokes; ++n) {
        stroke(editor, n);
        if (n % 100 == 0 || n == 300) {
            // This reading does not wait for background work, so it shows memory as it stands in
            // the middle of drawing.
            const ResidentMemory m = now();
            char what[64];
            std::snprintf(what, sizeof what, "after %d strokes", n);
            print(what, m, base.currentMiB);
        }
    }
    // The time is taken before settling, so it covers the strokes and their paints but not the
    // wait for background jobs.
    const double drawMs = timer.elapsed();
    settle();
    print("strokes done, background settled", now(), base.currentMiB);
    const int exportsWhileDrawing = handedOver;

    resetPeak();
    timer.restart();
    for (int n = 0; n < kUndos; ++n) {
        editor->undo();
        editor->repaint();
        QCoreApplication::processEvents();
    }
    const double undoMs = timer.elapsed();
    print("after the undos", now(), base.currentMiB);
    settle();
    print("undos done, background settled", now(), base.currentMiB);

    timer.restart();
    // waitFor runs an event loop until the export coroutine has finished, so this blocks without
    // stopping the events the export may need.
    QCoro::waitFor(display->exportEditedImage());
    const double exportMs = timer.elapsed();
    std::printf("  images handed over while drawing and undoing: %d; on request: %s (%.0f ms, %.1f MiB PNG)\n",
                exportsWhileDrawing, handedOver > exportsWhileDrawing ? "yes" : "no", exportMs,
                edited ? edited->size() / 1048576.0 : 0.0);
    // 9000 ms for the 600 strokes would print as 15.0 ms a stroke, with the paints of its 30 steps
    // included.
    std::printf("  drawing %.1f ms a stroke, undo %.1f ms a step\n", drawMs / kStrokes, undoMs / kUndos);
    settle();
    // edited still holds the exported PNG here, so its size is part of this last reading.
    print("after the export", now(), base.currentMiB);
    return 0;
}

}  // namespace kestrum::bench
