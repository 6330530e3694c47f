#pragma once

#include "platform/capture.h"
#include "platform/content.h"
#include "platform/recording_source.h"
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
    // The window that has the focus (an identifier for captureWindow). Where
    // the desktop tells no application which one that is, why not.
    virtual Result<uint32_t> activeWindow()
    {
        return Error{QStringLiteral("this desktop does not tell applications which window has the focus; "
                                    "pick one with kestrum capture window")};
    }
    // The frames of one recording of `filter`, open until the result is
    // destroyed. Blocks while it opens (the desktop may ask the user): call it
    // off the GUI thread. By default the capturer reads each frame.
    virtual Result<std::unique_ptr<RecordingSource>> openRecordingSource(const ContentFilter& filter,
                                                                         const CaptureConfiguration& configuration)
    {
        (void)configuration;
        return std::unique_ptr<RecordingSource>(std::make_unique<CapturerRecordingSource>(capturer(), filter));
    }
};

}  // namespace kestrum::platform
