#pragma once

#include "platform/screen_capture_access.h"
#include "platform/wayland/wayland_capturer.h"

namespace kestrum::platform::wayland {

// Access on Wayland is whatever way of reading outputs the capturer found:
// screencopy asks nothing of the user. (The Screenshot portal, where it is
// the way, asks through the desktop.)
class WaylandScreenCaptureAccess : public ScreenCaptureAccess {
public:
    explicit WaylandScreenCaptureAccess(WaylandCapturer& capturer) : capturer_(capturer) {}
    bool preflight() override;
    bool request() override;

private:
    WaylandCapturer& capturer_;
};

}  // namespace kestrum::platform::wayland
