/*
 * Answers whether the screen can be captured by asking the capturer whether it has a grabber,
 * which makes the capturer choose one if it has not yet; request() gives the same answer as
 * preflight() and logs it.
 */
#include "platform/wayland/wayland_access.h"

#include <QLoggingCategory>

namespace kestrum::platform::wayland {

namespace {
Q_LOGGING_CATEGORY(lcAccess, "kestrum.platform.access")
}

bool WaylandScreenCaptureAccess::preflight()
{
    return capturer_.canCapture();
}

bool WaylandScreenCaptureAccess::request()
{
    const bool granted = capturer_.canCapture();
    if (granted)
        qCInfo(lcAccess, "Screen capture access on Wayland needs no request here");
    else
        qCWarning(lcAccess, "Screen capture on Wayland is not available: %s",
                  qPrintable(capturer_.unavailableReason()));
    return granted;
}

}  // namespace kestrum::platform::wayland
