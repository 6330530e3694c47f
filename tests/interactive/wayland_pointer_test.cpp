// The Wayland rig's input reaches windows where the tests aim it: a press of
// the virtual pointer lands on a full-screen window of each output at the
// point aimed at, to the quarter point, at scales 1, 2 and 1.5.

#include "support/qt_wait.h"
#include "support/wayland/wayland_rig.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRasterWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include <optional>

using namespace kestrum::test;
using namespace kestrum::test::wayland;

namespace {

class PressRecorder : public QRasterWindow {
public:
    std::optional<QPointF> enteredAt;
    std::optional<QPointF> pressedAt;
    std::optional<QPointF> releasedAt;

protected:
    void paintEvent(QPaintEvent*) override {}
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Enter)
            enteredAt = static_cast<QEnterEvent*>(event)->position();
        return QRasterWindow::event(event);
    }
    void mousePressEvent(QMouseEvent* event) override { pressedAt = event->position(); }
    void mouseReleaseEvent(QMouseEvent* event) override { releasedAt = event->position(); }
};

QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

}  // namespace

TEST(WaylandRig, PointerPressesLandWhereAimedOnEveryOutput)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    const std::vector<RigOutput> outputs = rigOutputs();
    ASSERT_EQ(outputs.size(), 3u);
    VirtualPointer pointer;
    for (const RigOutput& output : outputs) {
        SCOPED_TRACE(output.name.toStdString());
        QScreen* screen = screenNamed(output.name);
        ASSERT_NE(screen, nullptr) << "Qt names no screen " << output.name.toStdString();
        PressRecorder window;
        // Qt 6.4 asks for full screen on the output its geometry lies on.
        window.setScreen(screen);
        window.setGeometry(screen->geometry());
        window.showFullScreen();
        ASSERT_TRUE(waitUntil([&] { return window.isExposed() && window.size() == output.logical.size(); }))
            << "window " << window.width() << "x" << window.height();

        const QPointF local(output.logical.width() * 0.25 + 0.25, output.logical.height() * 0.5 + 0.75);
        pointer.moveTo(output.logical.topLeft() + local);
        // A window is shown before the compositor puts it under the pointer.
        ASSERT_TRUE(waitUntil([&] { return window.enteredAt.has_value(); }));
        pointer.press();
        pointer.release();
        ASSERT_TRUE(waitUntil([&] { return window.releasedAt.has_value(); }));
        EXPECT_NEAR(window.pressedAt->x(), local.x(), 1.0 / 256);
        EXPECT_NEAR(window.pressedAt->y(), local.y(), 1.0 / 256);
    }
}
