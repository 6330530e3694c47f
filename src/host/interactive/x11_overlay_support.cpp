#include "host/interactive/x11_overlay_support.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kestrum::host::x11 {

namespace {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t internAtom(xcb_connection_t* c, const QByteArray& name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

}  // namespace

void setOwnWindowClass(QWidget* widget)
{
    xcb_connection_t* c = connection();
    if (!c || !widget)
        return;
    const auto window = static_cast<xcb_window_t>(widget->winId());
    // Instance and class, each terminated.
    static const char kClass[] = "kestrum\0kestrum";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(kClass),
                        kClass);
    xcb_flush(c);
}

bool compositingManagerRunning()
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    // Qt works on the display's default screen: the number after the dot, else 0.
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        const QByteArray d(display);
        const int dot = d.lastIndexOf('.');
        const int colon = d.lastIndexOf(':');
        if (dot > colon)
            screen = d.mid(dot + 1).toInt();
    }
    const xcb_atom_t atom = internAtom(c, "_NET_WM_CM_S" + QByteArray::number(screen));
    if (atom == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

bool grabKeyboard(QWindow* window)
{
    return window && window->setKeyboardGrabEnabled(true);
}

void sync()
{
    if (xcb_connection_t* c = connection()) {
        Reply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
}

bool isViewable(QWidget* widget)
{
    xcb_connection_t* c = connection();
    if (!c || !widget || !widget->testAttribute(Qt::WA_WState_Created))
        return false;
    Reply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(widget->winId())), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

}  // namespace kestrum::host::x11
