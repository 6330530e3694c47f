/*
 * Asks the X server for the root window's _NET_ACTIVE_WINDOW in two round trips, one for the atom
 * and one for its value, and tells "nobody keeps this property" apart from "nothing has the
 * focus".
 */
#include "platform/x11/x11_active_window.h"

#include <QString>

#include <cstring>

namespace kestrum::platform::x11 {

Result<uint32_t> focusedClientWindow(const Connection& connection)
{
    xcb_connection_t* c = connection.get();
    static constexpr const char* kName = "_NET_ACTIVE_WINDOW";
    // Interned here rather than with the others: only this question needs it.
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(kName)), kName), nullptr));
    // The lookup asks only for an existing atom, so none means that no client has named it on this
    // server.
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return Error{QStringLiteral("no window manager here says which window has the focus")};
    Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        c, xcb_get_property(c, 0, connection.root(), atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // An absent property has type none and would also fail the type test below, so it is caught
    // first.
    if (property && property->type == XCB_ATOM_NONE)
        return Error{QStringLiteral("no window has the focus")};
    if (!property || property->type != XCB_ATOM_WINDOW || property->format != 32 ||
        xcb_get_property_value_length(property.get()) < int(sizeof(uint32_t)))
        return Error{QStringLiteral("no window manager here says which window has the focus")};
    uint32_t window = 0;
    std::memcpy(&window, xcb_get_property_value(property.get()), sizeof window);
    if (window == 0 || window == connection.root())
        return Error{QStringLiteral("no window has the focus")};
    return window;
}

}  // namespace kestrum::platform::x11
