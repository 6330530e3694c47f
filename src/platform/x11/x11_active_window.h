#pragma once

#include "platform/result.h"
#include "platform/x11/connection.h"

#include <cstdint>

namespace kestrum::platform::x11 {

// The client window the window manager says has the focus (the root's
// _NET_ACTIVE_WINDOW); an error without a window manager that keeps it, or
// when no window has the focus.
Result<uint32_t> focusedClientWindow(const Connection& connection);

}  // namespace kestrum::platform::x11
