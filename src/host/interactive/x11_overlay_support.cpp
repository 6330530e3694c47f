/*
 * Talks to the X server over Qt's own xcb connection about window classes, the compositing
 * manager, monitors and root window events. When Qt does not run on X11 there is no connection,
 * and the functions answer false, none or an empty list, or do nothing. Queries block until the
 * server replies, while property and mask changes are only queued by xcb and therefore flushed.
 * The root window and the compositing check use the same screen number, so both speak of the same
 * X screen.
 */
#include "host/interactive/x11_overlay_support.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kestrum::host::x11 {

namespace {

xcb_connection_t* connection()
{
    // The X11 interface is null when Qt uses another platform plug-in, such as Wayland.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// xcb allocates replies with malloc and leaves them to the caller, so they need free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The 0 lets the server create an atom it does not know yet, so XCB_ATOM_NONE here means that the
// request failed, not that the name is new.
xcb_atom_t internAtom(xcb_connection_t* c, const QByteArray& name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// Qt works on the display's default screen: the number after the dot, else 0.
int defaultScreenNumber()
{
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        const QByteArray d(display);
        const int dot = d.lastIndexOf('.');
        const int colon = d.lastIndexOf(':');
        // A dot counts only after the last colon: ":0.1" gives screen 1, while in "my.host:0" the
        // dot belongs to the host name and the screen stays 0.
        if (dot > colon)
            screen = d.mid(dot + 1).toInt();
    }
    return screen;
}

}  // namespace

void setOwnWindowClass(QWidget* widget)
{
    xcb_connection_t* c = connection();
    if (!c || !widget)
        return;
    // winId creates the native window if there is none yet, so the class can be set before the
    // widget is first shown.
    const auto window = static_cast<xcb_window_t>(widget->winId());
    // Instance and class, each terminated.
    static const char kClass[] = "kestrum\0kestrum";
    // sizeof counts both terminators, 16 bytes in all; strlen would stop after the instance name.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(kClass),
                        kClass);
    xcb_flush(c);
}

bool compositingManagerRunning()
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    // A compositing manager announces itself by owning this selection, one for each screen: screen
    // 0 uses _NET_WM_CM_S0.
    const xcb_atom_t atom = internAtom(c, "_NET_WM_CM_S" + QByteArray::number(defaultScreenNumber()));
    if (atom == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

bool grabKeyboard(QWindow* window)
{
    // The result is also false when the grab is refused, for instance while another program holds
    // the keyboard.
    return window && window->setKeyboardGrabEnabled(true);
}

void sync()
{
    if (xcb_connection_t* c = connection()) {
        // The reply's content does not matter. The server handles a connection's requests in
        // order, so once it arrives all earlier requests have been processed.
        Reply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
}

bool isViewable(QWidget* widget)
{
    xcb_connection_t* c = connection();
    // The created check comes before winId, which would otherwise create a window just to ask
    // about it.
    if (!c || !widget || !widget->testAttribute(Qt::WA_WState_Created))
        return false;
    Reply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(widget->winId())), nullptr));
    // Viewable is stricter than mapped: every ancestor must be mapped too.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

QList<QPair<unsigned int, QRect>> monitors()
{
    QList<QPair<unsigned int, QRect>> result;
    xcb_connection_t* c = connection();
    const xcb_window_t root = rootWindow();
    if (!c || root == XCB_WINDOW_NONE)
        return result;
    // The 1 asks for active monitors only.
    Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!reply)
        return result;
    // The first member of each pair is the atom of the monitor's name, not a display index; the
    // rectangle is in root window pixels.
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it))
        result.append({it.data->name, QRect(it.data->x, it.data->y, it.data->width, it.data->height)});
    return result;
}

bool isScreenChangeEvent(const void* event)
{
    xcb_connection_t* c = connection();
    if (!c || !event)
        return false;
    // The top bit of response_type marks events sent with SendEvent and is masked off to get the
    // bare type.
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    // Monitors added, removed or resized come as a new root geometry.
    if ((generic->response_type & ~0x80) == XCB_CONFIGURE_NOTIFY) {
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(generic);
        // While the root's substructure is watched, this event also arrives for its child windows,
        // so the window has to be compared.
        return configure->window == rootWindow();
    }
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present)
        return false;
    // The server assigns RandR's event numbers at run time, so the type is taken relative to the
    // first one.
    const int type = (generic->response_type & ~0x80) - randr->first_event;
    return type == XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == XCB_RANDR_NOTIFY;
}

unsigned int rootWindow()
{
    xcb_connection_t* c = connection();
    if (!c)
        return XCB_WINDOW_NONE;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int n = defaultScreenNumber(); n > 0 && it.rem; --n)
        xcb_screen_next(&it);
    // The iterator has run out if the screen number exceeds the screens the server has; the answer
    // is then none.
    return it.rem ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

bool watchRootSubstructure(bool on)
{
    // Watchers may overlap (a superseded selection goes away after the next
    // one has started); the mask is added for the first and taken back after
    // the last, and only when Qt had not selected it itself.
    static int watchers = 0;
    static bool added = false;
    xcb_connection_t* c = connection();
    const xcb_window_t root = rootWindow();
    if (!c || root == XCB_WINDOW_NONE)
        return false;
    // Calls with true and false must be paired. For on, on, off, off the count goes 1, 2, 1, 0,
    // and only the first and last calls go on to the mask.
    if (on ? watchers++ > 0 : --watchers > 0)
        return true;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr));
    if (!attributes)
        return on;
    // This is the mask of our own connection, which Qt shares. Setting a mask replaces it whole,
    // so the new one must build on it or Qt would lose its root window events.
    const uint32_t mask = attributes->your_event_mask;
    uint32_t wanted = mask;
    if (on && !(mask & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY)) {
        wanted |= XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        added = true;
    } else if (!on && added) {
        wanted &= ~uint32_t(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        added = false;
    }
    if (wanted != mask) {
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &wanted);
        xcb_flush(c);
    }
    return true;
}

}  // namespace kestrum::host::x11
