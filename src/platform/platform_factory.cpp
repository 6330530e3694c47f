/*
 * Chooses the Wayland or X11 implementation by the session's backend and keeps what it creates in
 * function-local statics, built on first use and shared by later callers.
 */
#include "platform/platform_factory.h"

#include "platform/session.h"
#include "platform/wayland/wayland_platform.h"
#include "platform/wayland/wayland_window_system.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_window_system.h"

#include <mutex>

namespace kestrum::platform {

std::shared_ptr<Platform> sharedPlatform()
{
    static std::once_flag once;
    static std::shared_ptr<Platform> shared;
    std::call_once(once, [] {
        shared = sessionBackend() == Backend::Wayland ? wayland::createPlatform() : x11::createPlatform();
    });
    return shared;
}

WindowSystem& sharedWindowSystem()
{
    if (sessionBackend() == Backend::Wayland) {
        // Constructed only when control first gets here, so an X11 session does not build it.
        static wayland::WaylandWindowSystem windowSystem;
        return windowSystem;
    }
    static x11::X11WindowSystem windowSystem;
    return windowSystem;
}

}  // namespace kestrum::platform
