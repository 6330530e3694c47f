#include "platform/capture_availability.h"

#include "platform/session.h"

#include <QGuiApplication>

namespace kestrum::platform {

bool isScreenCaptureAvailable()
{
    // Qt on another plugin than the backend's (offscreen, or XWayland under a
    // Wayland backend) would show overlays where the pictures are not.
    const QString qt = QGuiApplication::platformName();
    return sessionBackend() == Backend::X11 ? qt == QLatin1String("xcb") : qt == QLatin1String("wayland");
}

}  // namespace kestrum::platform
