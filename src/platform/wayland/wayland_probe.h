#pragma once

#include <QString>

namespace kestrum::platform::wayland {

// Whether the compositor of WAYLAND_DISPLAY accepts a connection.
bool displayReachable();

// Whether Qt has its Wayland platform plugin (Debian package qt6-wayland).
bool qtPluginInstalled();

}  // namespace kestrum::platform::wayland
