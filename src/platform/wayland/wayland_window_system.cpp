#include "platform/wayland/wayland_window_system.h"

#include <QWindow>

namespace kestrum::platform::wayland {

Qt::WindowFlags WaylandWindowSystem::overlayFlags() const
{
    return Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint;
}

bool WaylandWindowSystem::takeKeyboard(QWindow* window)
{
    if (!window || !window->isExposed())
        return false;
    if (window->isActive())
        return true;
    window->requestActivate();
    return false;
}

bool WaylandWindowSystem::isShown(QWindow* window) const
{
    return window && window->isExposed();
}

std::unique_ptr<SurroundingsWatch> WaylandWindowSystem::watchSurroundings()
{
    return std::make_unique<SurroundingsWatch>();
}

}  // namespace kestrum::platform::wayland
