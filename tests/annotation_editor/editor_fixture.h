/*
 * Drives the annotation editor with synthetic input and records what it reports, so that tests can
 * compare stored elements and exported pixels. Setup shows a patterned image at half size,
 * installs a clock and callbacks, and waits until the window is active. Mouse helpers then send
 * events straight to the editor; a finished change triggers an export whose PNG is collected for
 * later comparison. Pointer positions are in the editor's 400 × 300 coordinates, while exported
 * pixels are in the image's 800 × 600.
 */
#pragma once

#include "features/editor/drawing_overlay.h"

#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <vector>

namespace kestrum::test {

// A captured image whose every pixel differs from its neighbours, so that any
// resampling or stray paint shows.
inline QImage patternImage(QSize size)
{
    // Four bytes per pixel, which is what allows the rows below to be written as QRgb values.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Red repeats after 251 columns and green after 241 rows, while blue moves by 7 per column
        // and 3 per row. At (251, 0) red is back at 0, but blue is 221, so the pixel still differs
        // from the one at (0, 0).
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x % 251, y % 241, (x * 7 + y * 3) % 256);
    }
    return image;
}

// The editor in a window, showing an 800 × 600 image at 400 × 300 (half
// size), with the rectangle tool, width 4 and red, and a clock the test moves.
class EditorTest : public ::testing::Test {
public:
    static constexpr QRgb red = 0xFFF44336;

    QWidget window;
    QImage captured = patternImage({800, 600});
    // Owned by the window through Qt's parent link, so nothing here deletes it. The window has to
    // be declared first, as it must exist when the editor is constructed.
    app::DrawingOverlay* editor = new app::DrawingOverlay(&window);
    qint64 clock = 10'000;
    std::vector<QByteArray> exports;
    std::vector<std::pair<bool, bool>> undoStates;
    std::vector<std::tuple<QString, int, QColor>> syncs;
    bool exportOnChange = true;

    void SetUp() override
    {
        window.resize(600, 400);
        editor->setGeometry(0, 0, 400, 300);
        editor->setImage(captured);
        // The clock is read at each call, so adding to the member takes effect with the next
        // event.
        editor->setClock([this] { return clock; });
        editor->setCallbacks({
            .onDrawingComplete =
                [this] {
                    // Tests count exports right after a drag without waiting, which relies on this
                    // task having run by then.
                    if (exportOnChange)
                        runTask(editor->exportImageWithDrawings());
                },
            .onImageExported = [this](QByteArray png) { exports.push_back(std::move(png)); },
            .onUndoRedoStateChanged = [this](bool u, bool r) { undoStates.emplace_back(u, r); },
            .onElementConfigSync = [this](QString t, int w, QColor c) { syncs.emplace_back(t, w, c); },
        });
        useTool(QStringLiteral("rectangle"));
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // key() sends to the widget with the focus, and there is none until the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void useTool(const QString& tool, int width = 4, QColor color = QColor(red))
    {
        editor->setSelectedTool(tool);
        editor->setStrokeStyle(width, color);
        editor->setDrawingMode(true);
    }

    // The position is in the editor's own coordinates. Moves carry no causing button, and the held
    // buttons are what tells a drag from a hover.
    void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent event(type, at, editor->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(editor, &event);
    }
    void press(QPointF at) { send(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::NoButton); }
    void moveHeld(QPointF at) { send(QEvent::MouseMove, at, Qt::LeftButton, Qt::NoButton); }
    void hover(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    void click(QPointF at)
    {
        press(at);
        release(at);
    }
    // A drag in small steps through every given point.
    void drag(std::initializer_list<QPointF> points)
    {
        // At least one point is required. Each leg is cut into eight moves, and the last lands
        // exactly on the given point because its factor is 1.
        const QPointF* p = points.begin();
        press(*p);
        QPointF last = *p;
        for (++p; p != points.end(); ++p) {
            for (int i = 1; i <= 8; ++i)
                moveHeld(last + (*p - last) * (i / 8.0));
            last = *p;
        }
        release(last);
    }
    void key(int k) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : editor, Qt::Key(k)); }

    QImage lastExport() const { return exports.empty() ? QImage() : QImage::fromData(exports.back(), "PNG"); }
    app::DrawingElementList absolute() const { return editor->absoluteElements(); }
};

// Pixels of a that differ from b, outside the given rectangles.
inline int differencesOutside(const QImage& a, const QImage& b, const std::vector<QRect>& allowed = {})
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // Sizes that differ give -1, which fails both a check for 0 and a check for more than 0.
    if (x.size() != y.size())
        return -1;
    int count = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            bool skip = false;
            for (const QRect& r : allowed)
                skip = skip || r.contains(i, j);
            if (!skip && x.pixel(i, j) != y.pixel(i, j))
                ++count;
        }
    return count;
}

}  // namespace kestrum::test
