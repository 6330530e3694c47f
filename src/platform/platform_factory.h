#pragma once

#include "platform/platform.h"
#include "platform/window_system.h"

#include <memory>

namespace kestrum::platform {

// The process's shared platform, created on first use (on the GUI thread, after
// the QGuiApplication): the one of the session's backend. Helpers default to it; tests pass a fake
// to the constructors instead.
std::shared_ptr<Platform> sharedPlatform();

// The window system Qt runs on, for the overlays (GUI thread only).
WindowSystem& sharedWindowSystem();

}  // namespace kestrum::platform
