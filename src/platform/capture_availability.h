#pragma once

namespace kestrum::platform {

// Whether this session can capture the screen at all (an X11 display is
// connected). Decides whether the screen capture channel gets a handler.
bool isScreenCaptureAvailable();

}  // namespace kestrum::platform

namespace kestrum::platform {

// Whether an X server answers on $DISPLAY (checked before Qt starts, so that a
// missing display is a plain message rather than an abort).
bool x11DisplayReachable();

}  // namespace kestrum::platform
