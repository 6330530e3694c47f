/*
 * Tells a test when overlay windows are up, gone or done with a drag, and where their widgets lie
 * on the root window. Overlays of this process are checked through Qt's widget list and the window
 * system, while those of another process are recognised by "Overlay" in the window title. The
 * waits poll through waitUntil, which keeps this process's own overlays handling events meanwhile.
 */
#include "support/rig/overlay_probe.h"

#include "platform/platform_factory.h"
#include "platform/screens.h"
#include "support/qt_wait.h"
#include "support/rig/x11_rig.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>

namespace kestrum::test {

QList<host::InteractiveOverlayWindow*> shownOverlays()
{
    QList<host::InteractiveOverlayWindow*> result;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* overlay = qobject_cast<host::InteractiveOverlayWindow*>(w);
        if (overlay && overlay->isVisible())
            result.append(overlay);
    }
    return result;
}

bool waitForOverlays(int count)
{
    return waitUntil(
        [count] {
            const auto overlays = shownOverlays();
            // No overlay at all never satisfies the wait; a negative count accepts one or more.
            if (overlays.isEmpty() || (count >= 0 && overlays.size() != count))
                return false;
            bool keyboard = false;
            for (auto* w : overlays) {
                // Qt's isVisible() turns true before the server has mapped the window, so the
                // window system is asked as well.
                if (!kestrum::platform::sharedWindowSystem().isShown(w->windowHandle()))
                    return false;
                keyboard = keyboard || w->hasKeyboard();
            }
            return keyboard;
        },
        rig::kTimeoutMs);
}

bool waitForOverlaysGone()
{
    // Both views have to agree: Qt may have hidden a widget whose window the server still shows.
    return waitUntil([] { return shownOverlays().isEmpty() && rig::visibleWindows("Overlay").isEmpty(); },
                     rig::kTimeoutMs);
}

bool waitForAppOverlays(int count, int timeoutMs)
{
    return waitUntil(
        [count] {
            // The grab is tested after the count, so the keyboard is not probed while overlays are
            // still missing.
            return rig::visibleWindows("Overlay").size() >= count && rig::keyboardGrabbed();
        },
        timeoutMs);
}

bool waitForAppOverlaysGone(int timeoutMs)
{
    return waitUntil([] { return rig::visibleWindows("Overlay").isEmpty(); }, timeoutMs);
}

namespace {
// Counts the mouse releases delivered to any widget while it lives.
class ReleaseCounter : public QObject {
public:
    ReleaseCounter() { qApp->installEventFilter(this); }
    ~ReleaseCounter() override { qApp->removeEventFilter(this); }
    int count() const { return count_; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt hands a mouse event to the widget's QWindow as well; counting widgets alone keeps
        // that first delivery out.
        if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType())
            ++count_;
        // False lets the event go on to its receiver, so counting does not change the gesture.
        return false;
    }

private:
    int count_ = 0;
};
}  // namespace

bool dragOnOverlays(QPoint from, QPoint to, int steps)
{
    // Installed before the drag, so the release cannot slip past it. The filter sees the event
    // ahead of the widget, but the wait looks at the count between rounds of event processing,
    // when the widget has had it too.
    const ReleaseCounter releases;
    rig::drag(from, to, steps);
    return waitUntil([&] { return releases.count() > 0; }, rig::kTimeoutMs);
}

QRect nativeRect(const QWidget* widget, const platform::ScreenList& screens)
{
    const QRectF qt(widget->mapToGlobal(QPointF(0, 0)), QSizeF(widget->size()));
    // toAlignedRect() rounds outwards, so partly covered pixels belong to the frame: 10.4 to 20.6
    // becomes 10 to 21.
    return screens.topLeftToNative(screens.fromQtGlobal(qt)).toAlignedRect();
}

QPoint nativeCentre(const QWidget* widget, const platform::ScreenList& screens)
{
    // Dividing by 2.0 keeps the half of an odd size (25 gives 12.5), and rounding waits until
    // after the conversion.
    const QPointF qt = widget->mapToGlobal(QPointF(widget->width() / 2.0, widget->height() / 2.0));
    return screens.topLeftToNative(screens.fromQtGlobal(qt)).toPoint();
}

}  // namespace kestrum::test
