#include "platform/capture_availability.h"

#include <QGuiApplication>

namespace kestrum::platform {

bool isScreenCaptureAvailable()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace kestrum::platform

#include <xcb/xcb.h>

namespace kestrum::platform {

bool x11DisplayReachable()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool ok = connection && !xcb_connection_has_error(connection);
    if (connection)
        xcb_disconnect(connection);
    return ok;
}

}  // namespace kestrum::platform
