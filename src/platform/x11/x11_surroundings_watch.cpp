/*
 * Listens to the native events Qt receives and turns them into two signals: the monitor list has
 * changed, or another window may now cover the overlays. The filter is installed for the object's
 * lifetime and only observes. Covering is reported only if the root selection could be added.
 */
#include "platform/x11/x11_surroundings_watch.h"

#include "platform/x11/qt_x11_connection.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

namespace kestrum::platform::x11 {

X11SurroundingsWatch::X11SurroundingsWatch(RootSubstructureSelection& rootSelection)
    : rootSelection_(rootSelection), monitors_(serverMonitors()), watchingRoot_(rootSelection.add())
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

X11SurroundingsWatch::~X11SurroundingsWatch()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    // Gives back only a selection that add() granted.
    if (watchingRoot_)
        rootSelection_.remove();
}

bool X11SurroundingsWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (isScreenChangeEvent(event)) {
        // A screen change event may leave the monitors as they were, so the list is compared with
        // the one taken at construction.
        if (serverMonitors() != monitors_)
            emit monitorsChanged();
        return false;
    }
    if (!watchingRoot_)
        return false;
    const xcb_window_t root = qtRootWindow();
    bool covering = false;
    // The top bit marks events sent by another client; masking it lets them match too.
    switch (event->response_type & ~0x80) {
    case XCB_MAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        covering = e->event == root && !e->override_redirect;
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        // A window moved into a manager's frame has another parent and does not count.
        covering = e->event == root && e->parent == root && !e->override_redirect;
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        // The root's own resize also arrives with event equal to root, hence the check on window.
        covering = e->event == root && e->window != root && !e->override_redirect;
        break;
    }
    default:
        break;
    }
    if (covering)
        emit overlaysCovered();
    return false;  // Qt still gets every event
}

}  // namespace kestrum::platform::x11
