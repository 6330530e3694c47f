#pragma once

namespace kestrum::host {

// Whether this process may read the screen: the X server lets us read a
// pixel of the root window. Never shows anything.
bool preflightScreenCaptureAccess();

// X11 has no prompt for screen access; this only logs.
void requestScreenCaptureAccess();

}  // namespace kestrum::host
