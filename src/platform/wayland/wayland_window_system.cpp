#include "platform/wayland/wayland_window_system.h"

#include <QGuiApplication>
#include <QVariant>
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
    // Keys reach the application through whichever of its windows the
    // compositor focused (sway focuses the overlay it mapped last); inside it,
    // the overlay's own grab routes them.
    if (QGuiApplication::focusWindow())
        return true;
    // Activation is asked once: every request makes the compositor move the
    // focus again, and keys typed meanwhile are lost.
    static const char* const kAsked = "kestrumActivationAsked";
    if (!window->property(kAsked).toBool()) {
        window->setProperty(kAsked, true);
        window->requestActivate();
    }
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
