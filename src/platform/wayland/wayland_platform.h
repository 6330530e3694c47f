#pragma once

#include "platform/platform.h"

#include <memory>

namespace kestrum::platform::wayland {

// The platform over the Wayland compositor on $WAYLAND_DISPLAY, on a
// connection of its own. Create it on the GUI thread after the
// QGuiApplication exists. Creating it never fails; without a compositor the
// screen list is empty and captures fail with the reason.
std::shared_ptr<Platform> createPlatform();

}  // namespace kestrum::platform::wayland
