/*
 * Opens a throwaway connection to the default display and closes it again.
 */
#include "platform/x11/x11_probe.h"

#include <xcb/xcb.h>

namespace kestrum::platform::x11 {

bool displayReachable()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // A failed xcb_connect still returns an object, which carries the error and must be
    // disconnected too.
    const bool ok = connection && !xcb_connection_has_error(connection);
    if (connection)
        xcb_disconnect(connection);
    return ok;
}

}  // namespace kestrum::platform::x11
