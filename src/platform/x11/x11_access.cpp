/*
 * Tests screen access by reading a single pixel of the root window, where a successful reply
 * counts as access; asking for access just repeats that test and logs the result.
 */
#include "platform/x11/x11_access.h"

#include <QLoggingCategory>

namespace kestrum::platform::x11 {

namespace {
Q_LOGGING_CATEGORY(lcAccess, "kestrum.platform.access")
}

bool X11ScreenCaptureAccess::preflight()
{
    auto opened = connection_.get();
    if (!opened)
        return false;
    xcb_connection_t* c = opened.value()->get();
    // The reply is null on failure, whether the read was refused or the connection broke.
    Reply<xcb_get_image_reply_t> pixel(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, opened.value()->root(), 0, 0, 1, 1, ~0u), nullptr));
    return pixel != nullptr;
}

bool X11ScreenCaptureAccess::request()
{
    const bool granted = preflight();
    qCInfo(lcAccess, "Screen capture access on X11 needs no request; the root window is %s",
           granted ? "readable" : "not readable");
    return granted;
}

}  // namespace kestrum::platform::x11
