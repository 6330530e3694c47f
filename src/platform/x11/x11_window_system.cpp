/*
 * Answers the window-system questions of the overlays over Qt's own X connection: which flags they
 * need, whether they are really on screen, and whether translucency works. Without that
 * connection, queries answer false and marking a window does nothing.
 */
#include "platform/x11/x11_window_system.h"

#include "platform/x11/connection.h"
#include "platform/x11/x11_surroundings_watch.h"

#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kestrum::platform::x11 {

namespace {

// Creates the atom if the server does not know it yet, so none is returned only when the request
// fails.
xcb_atom_t internAtom(xcb_connection_t* c, const QByteArray& name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

Qt::WindowFlags X11WindowSystem::overlayFlags() const
{
    // Placed exactly over each monitor, above everything, without the window
    // manager's frame or its say.
    return Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
           Qt::NoDropShadowWindowHint;
}

void X11WindowSystem::markOwnWindow(QWindow* window)
{
    xcb_connection_t* c = qtConnection();
    if (!c || !window)
        return;
    // Instance and class, each terminated.
    static const char kClass[] = "kestrum\0kestrum";
    // sizeof counts the literal's closing NUL, which ends the class: 7 + 1 + 7 + 1 = 16 bytes.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, sizeof(kClass), kClass);
    // Without this the request could wait in xcb's output buffer until something else flushes it.
    xcb_flush(c);
}

// A compositing manager owns a selection named after its screen, such as _NET_WM_CM_S0 for screen
// 0. No owner means no compositing.
bool X11WindowSystem::liveTranslucency() const
{
    xcb_connection_t* c = qtConnection();
    if (!c)
        return false;
    const xcb_atom_t atom = internAtom(c, "_NET_WM_CM_S" + QByteArray::number(qtScreenNumber()));
    if (atom == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

bool X11WindowSystem::takeKeyboard(QWindow* window)
{
    // The server refuses the grab until the window is viewable.
    return window && window->setKeyboardGrabEnabled(true);
}

bool X11WindowSystem::isShown(QWindow* window) const
{
    xcb_connection_t* c = qtConnection();
    // handle() is checked first because winId() would create a native window that does not exist
    // yet.
    if (!c || !window || !window->handle())
        return false;
    Reply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(window->winId())), nullptr));
    // Viewable means that the window and all its ancestors are mapped, as the server sees it.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::unique_ptr<SurroundingsWatch> X11WindowSystem::watchSurroundings()
{
    // The watch keeps a reference to rootSelection_ and uses it in its destructor, so it must be
    // destroyed first.
    return std::make_unique<X11SurroundingsWatch>(rootSelection_);
}

}  // namespace kestrum::platform::x11
