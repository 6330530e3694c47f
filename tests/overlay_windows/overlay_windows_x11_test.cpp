// An overlay window over the rig's Top monitor: what it does to the pixels on
// screen, its answers, and the screen it reports when clicked.

#include "core/services/multi_window.h"
#include "engine_view.h"
#include "features/recording/windows/screen_overlay_entry.h"
#include "features/recording/windows/screen_overlay_launcher.h"
#include "features/recording/windows/screen_overlay_window.h"
#include "support/qt_wait.h"
#include "support/rig/x11_rig.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

using namespace kestrum;
using namespace kestrum::app;
namespace rig = kestrum::test::rig;

namespace {

QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

// The colour on screen at a global point, read back from the X server.
QColor onScreen(QPoint global)
{
    const QImage image = rig::grabRoot(QRect(global, QSize(1, 1)));
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

bool near(const QColor& a, const QColor& b, int tolerance = 4)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString answer(int64_t id, const QString& method, channel::Value arguments = {})
{
    const channel::MethodResponse response =
        test::runTask(MultiWindow::instance().invokeMethod(id, method, std::move(arguments)));
    return response.isSuccess() ? response.value().toString() : response.describe();
}

}  // namespace

TEST(OverlayWindowsOnRig, DimsTheTopMonitorUntilItIsActiveAndReportsAClick)
{
    QScreen* top = screenNamed("Top");
    ASSERT_NE(top, nullptr) << "the rig has a monitor called Top";
    const QRect frame = top->geometry();

    // Something known under the overlay: the monitor painted light grey.
    const QColor backdrop(200, 200, 200);
    QWidget paint;
    paint.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    QPalette palette;
    palette.setColor(QPalette::Window, backdrop);
    paint.setPalette(palette);
    paint.setAutoFillBackground(true);
    paint.setGeometry(frame);
    paint.show();
    const QPoint sample = frame.topLeft() + QPoint(frame.width() / 4, frame.height() / 2);
    ASSERT_TRUE(test::waitUntil([&] { return near(onScreen(sample), backdrop); }, rig::kTimeoutMs));

    std::optional<channel::MethodCall> received;
    MultiWindow::instance().setMethodHandler(MultiWindow::kMainWindowId,
                                             [&](const channel::MethodCall& call, channel::MethodResult result) {
                                                 received = call;
                                                 result.success();
                                             });
    rig::moveTo(QPoint(10, 10));  // on the Left monitor, away from the overlay

    const ScreenInfo info = screenInfoOf(top);
    EXPECT_EQ(info.name, "Top");
    const int64_t id = MultiWindow::instance().createWindow(ScreenOverlayEntry::argumentsFor(info, false),
                                                            ScreenOverlayEntry::frameFor(info));
    auto* view = qobject_cast<EngineView*>(MultiWindow::instance().window(id));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<ScreenOverlayEntry*>(view->root()) != nullptr; }));
    EXPECT_EQ(view->geometry(), frame);
    EXPECT_TRUE(view->windowTitle().contains("Overlay"));

    // Dimmed: half of the backdrop.
    const QColor dimmed(backdrop.red() / 2, backdrop.green() / 2, backdrop.blue() / 2);
    EXPECT_TRUE(test::waitUntil([&] { return near(onScreen(sample), dimmed); }, rig::kTimeoutMs))
        << onScreen(sample).name().toStdString();

    // Active: clear, with the name label near the top.
    EXPECT_EQ(answer(id, "updateActiveState", channel::ValueMap{{"activeScreenId", info.id}}), "updated");
    auto* entry = qobject_cast<ScreenOverlayEntry*>(view->root());
    EXPECT_TRUE(test::waitUntil([&] { return near(onScreen(sample), backdrop); }, rig::kTimeoutMs))
        << onScreen(sample).name().toStdString() << " active " << entry->isActive() << " dimming "
        << entry->overlay()->dimmingOpacity() << " animating " << entry->overlay()->isAnimating() << " hovered " << entry->overlay()->isHovered() << " ids " << entry->screen().id << " " << info.id;
    const QPoint labelCentre = frame.topLeft() + QPoint(frame.width() / 2, 20 + 12);
    EXPECT_LT(onScreen(labelCentre).lightness(), 120) << "the name's dark box";
    EXPECT_EQ(answer(id, "whatever"), "unknown method");

    // Another screen active: dimmed again.
    EXPECT_EQ(answer(id, "updateActiveState", channel::ValueMap{{"activeScreenId", info.id + 1}}), "updated");
    EXPECT_TRUE(test::waitUntil([&] { return near(onScreen(sample), dimmed); }, rig::kTimeoutMs));

    // A click reports the screen to the main window.
    rig::click(sample);
    ASSERT_TRUE(test::waitUntil([&] { return received.has_value(); }, rig::kTimeoutMs));
    EXPECT_EQ(received->method, "screenSelected");
    const channel::Value expected = channel::ValueMap{{"id", info.id},
                                                      {"name", "Top"},
                                                      {"width", double(frame.width())},
                                                      {"height", double(frame.height())},
                                                      {"x", info.x},
                                                      {"y", info.y},
                                                      {"isPrimary", false}};
    EXPECT_EQ(received->arguments, expected) << received->arguments.debugString().toStdString();

    MultiWindow::instance().closeAll();
    MultiWindow::instance().setMethodHandler(MultiWindow::kMainWindowId, {});
    rig::moveTo(QPoint(10, 10));
}
