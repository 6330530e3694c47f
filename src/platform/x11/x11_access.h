#pragma once

#include "platform/screen_capture_access.h"
#include "platform/x11/connection.h"

namespace kestrum::platform::x11 {

// X11 has no capture permission: access is granted when the X server lets us
// read the root window.
class X11ScreenCaptureAccess : public ScreenCaptureAccess {
public:
    explicit X11ScreenCaptureAccess(ConnectionHolder& connection) : connection_(connection) {}
    bool preflight() override;
    bool request() override;

private:
    ConnectionHolder& connection_;
};

}  // namespace kestrum::platform::x11
