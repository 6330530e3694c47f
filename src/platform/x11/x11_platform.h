#pragma once

#include "platform/platform.h"

#include <memory>

namespace kestrum::platform::x11 {

// The platform over the X server on $DISPLAY (XCB). Create it on the GUI thread
// after the QGuiApplication exists. It connects lazily: creating it never
// fails; calls made without a reachable X server fail with a readable error
// (the screen list is then empty).
std::shared_ptr<Platform> createPlatform();

}  // namespace kestrum::platform::x11
