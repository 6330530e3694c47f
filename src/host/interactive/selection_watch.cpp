#include "host/interactive/selection_watch.h"

#include "host/interactive/x11_overlay_support.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <xcb/xcb.h>

namespace kestrum::host {

SelectionWatch::SelectionWatch(QObject* parent) : QObject(parent)
{
    if (qGuiApp) {
        for (QScreen* screen : QGuiApplication::screens())
            watchScreen(screen);
        const auto changed = [this] { report(monitorsPending_, &SelectionWatch::monitorsChanged); };
        connect(qGuiApp, &QGuiApplication::screenAdded, this, changed);
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, changed);
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, changed);
    }
    // Qt does not always tell of a monitor that changed size (RandR monitors),
    // so the server's own list is compared as well.
    monitors_ = x11::monitors();
    watchingRoot_ = x11::watchRootSubstructure(true);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

SelectionWatch::~SelectionWatch()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    if (watchingRoot_)
        x11::watchRootSubstructure(false);
}

void SelectionWatch::watchScreen(QScreen* screen)
{
    const auto changed = [this] { report(monitorsPending_, &SelectionWatch::monitorsChanged); };
    connect(screen, &QScreen::geometryChanged, this, changed);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, changed);
}

void SelectionWatch::report(bool& pending, void (SelectionWatch::*signal)())
{
    if (pending)
        return;
    pending = true;
    QTimer::singleShot(0, this, [this, &pending, signal] {
        pending = false;
        emit(this->*signal)();
    });
}

bool SelectionWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (x11::isScreenChangeEvent(event)) {
        if (x11::monitors() != monitors_)
            report(monitorsPending_, &SelectionWatch::monitorsChanged);
        return false;
    }
    if (!watchingRoot_)
        return false;
    const xcb_window_t root = x11::rootWindow();
    bool covering = false;
    switch (event->response_type & ~0x80) {
    case XCB_MAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        covering = e->event == root && !e->override_redirect;
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        covering = e->event == root && e->parent == root && !e->override_redirect;
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        covering = e->event == root && e->window != root && !e->override_redirect;
        break;
    }
    default:
        break;
    }
    if (covering)
        report(coveredPending_, &SelectionWatch::overlaysCovered);
    return false;  // Qt still gets every event
}

}  // namespace kestrum::host
