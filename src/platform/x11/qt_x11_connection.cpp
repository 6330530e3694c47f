/*
 * Answers questions about Qt's own X connection: its screen and root window, the current monitors,
 * and whether an event means that the screen layout changed. The monitor list, the event test and
 * the substructure selection all build on the connection and root lookups. The selection also
 * counts its watchers, so that overlapping users share one event mask bit.
 */
#include "platform/x11/qt_x11_connection.h"

#include "platform/x11/connection.h"

#include <QGuiApplication>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kestrum::platform::x11 {

int qtScreenNumber()
{
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        const QByteArray d(display);
        const int dot = d.lastIndexOf('.');
        const int colon = d.lastIndexOf(':');
        // A dot counts only after the last colon, since host names may hold dots: ":1.2" gives 2,
        // while "my.host:0" gives 0.
        if (dot > colon)
            screen = d.mid(dot + 1).toInt();
    }
    return screen;
}

xcb_connection_t* qtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

unsigned int qtRootWindow()
{
    xcb_connection_t* c = qtConnection();
    if (!c)
        return XCB_WINDOW_NONE;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int n = qtScreenNumber(); n > 0 && it.rem; --n)
        xcb_screen_next(&it);
    // A screen number past the last root leaves rem at 0 and yields no window.
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

QList<QPair<unsigned int, QRect>> serverMonitors()
{
    QList<QPair<unsigned int, QRect>> result;
    xcb_connection_t* c = qtConnection();
    const xcb_window_t root = qtRootWindow();
    if (!c || root == XCB_WINDOW_NONE)
        return result;
    Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!reply)
        return result;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it))
        result.append({it.data->name, QRect(it.data->x, it.data->y, it.data->width, it.data->height)});
    return result;
}

bool isScreenChangeEvent(const void* event)
{
    xcb_connection_t* c = qtConnection();
    if (!c || !event)
        return false;
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    // Monitors added, removed or resized come as a new root geometry.
    if ((generic->response_type & ~0x80) == XCB_CONFIGURE_NOTIFY) {
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(generic);
        // Substructure selection also reports other windows' moves, so the window has to be the
        // root itself.
        return configure->window == qtRootWindow();
    }
    // Owned by the connection and cached there, so unlike a reply it must not be freed.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present)
        return false;
    // RandR event numbers start at a base the server assigns. With a base of 89, event 89 becomes
    // 0, a screen change, and 90 becomes 1, a RandR notify.
    const int type = (generic->response_type & ~0x80) - randr->first_event;
    return type == XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == XCB_RANDR_NOTIFY;
}

bool RootSubstructureSelection::add()
{
    return change(true);
}

void RootSubstructureSelection::remove()
{
    change(false);
}

bool RootSubstructureSelection::change(bool on)
{
    xcb_connection_t* c = qtConnection();
    const xcb_window_t root = qtRootWindow();
    if (!c || root == XCB_WINDOW_NONE)
        return false;
    // Only the steps from 0 to 1 and from 1 to 0 go on to the server. Two adds and two removes
    // give counts 1, 2, 1, 0, and the middle two return here.
    if (on ? watchers_++ > 0 : --watchers_ > 0)
        return true;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr));
    if (!attributes)
        return on;
    // Setting the event mask replaces this client's whole mask, so the change starts from the bits
    // already selected and leaves Qt's own in place.
    const uint32_t mask = attributes->your_event_mask;
    uint32_t wanted = mask;
    if (on && !(mask & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY)) {
        wanted |= XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        added_ = true;
    } else if (!on && added_) {
        wanted &= ~uint32_t(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        added_ = false;
    }
    if (wanted != mask) {
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &wanted);
        xcb_flush(c);
    }
    return true;
}

}  // namespace kestrum::platform::x11
