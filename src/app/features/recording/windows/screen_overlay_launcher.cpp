/*
 * Opens overlay windows on the connected screens and closes them again after the first message to
 * the main window. Each screen is turned into a ScreenInfo, which supplies both the new window's
 * arguments and its frame. One handler on the main window then serves all the overlays, and it
 * removes itself once they are closed.
 */
#include "features/recording/windows/screen_overlay_launcher.h"

#include "core/services/multi_window.h"
#include "features/recording/services/screen_service.h"
#include "features/recording/windows/screen_overlay_entry.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace kestrum::app {

ScreenInfo screenInfoOf(const QScreen* screen)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QPoint origin = primary ? primary->geometry().topLeft() : QPoint();
    const QRect frame = screen->geometry();
    // The identifier is hashed from the screen's name exactly as ScreenService does for enumerated
    // displays, so both give the same number for one screen.
    return {ScreenService::hashDisplayId(screen->name()),
            screen->name(),
            static_cast<double>(frame.width()),
            static_cast<double>(frame.height()),
            static_cast<double>(frame.x() - origin.x()),
            static_cast<double>(frame.y() - origin.y()),
            screen == primary};
}

QList<int64_t> openScreenOverlayWindows(const QString& screenName)
{
    MultiWindow& windows = MultiWindow::instance();
    QList<int64_t> ids;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (!screenName.isEmpty() && screen->name() != screenName)
            continue;
        const ScreenInfo info = screenInfoOf(screen);
        // Every window starts inactive, so none is lit until the pointer enters it.
        ids << windows.createWindow(ScreenOverlayEntry::argumentsFor(info, false), ScreenOverlayEntry::frameFor(info));
    }
    if (ids.isEmpty()) {
        // Returning here leaves the main window's handler untouched when there is nothing to
        // answer.
        qWarning().noquote() << QStringLiteral("Screen overlay: no screen called \"%1\"").arg(screenName);
        return ids;
    }
    // Does not look at the method's name: whichever call arrives first is logged, answered and
    // ends the session.
    windows.setMethodHandler(MultiWindow::kMainWindowId,
                             [](const channel::MethodCall& call, channel::MethodResult result) {
                                 qInfo().noquote() << QStringLiteral("Screen overlay: %1 %2")
                                                          .arg(call.method, call.arguments.debugString());
                                 result.success();
                                 // Closed after the answer has gone out.
                                 QTimer::singleShot(0, &MultiWindow::instance(), [] {
                                     MultiWindow::instance().closeAll();
                                     // Clearing the handler from the timer, not from inside the
                                     // handler, also avoids replacing the function while it is
                                     // still running.
                                     MultiWindow::instance().setMethodHandler(MultiWindow::kMainWindowId, {});
                                 });
                             });
    return ids;
}

}  // namespace kestrum::app
