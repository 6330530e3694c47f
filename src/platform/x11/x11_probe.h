#pragma once

namespace kestrum::platform::x11 {

// Whether an X server answers on $DISPLAY (checked before Qt starts, so that a
// missing display is a plain message rather than an abort).
bool displayReachable();

}  // namespace kestrum::platform::x11
