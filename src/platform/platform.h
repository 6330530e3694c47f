#pragma once

#include "platform/capture.h"
#include "platform/content.h"
#include "platform/screen_capture_access.h"
#include "platform/screens.h"
#include "platform/window_picker.h"

#include <memory>

namespace kestrum::platform {

// Everything the host needs from the system below Qt for screens, content and
// capture. One implementation talks to the X server (x11/), one to a Wayland
// compositor (wayland/), one is filled in by tests (fake/). sharedPlatform()
// (platform_factory.h) hands out the one of the session's backend.
class Platform {
public:
    virtual ~Platform() = default;
    virtual ScreenSource& screens() = 0;
    virtual ContentSource& content() = 0;
    virtual Capturer& capturer() = 0;
    virtual ScreenCaptureAccess& access() = 0;
    // Who lists the windows of a window pick; Kestrum's overlays unless the
    // backend says otherwise.
    virtual WindowPicker& windowPicker() { return overlayListPicker(); }
};

}  // namespace kestrum::platform
