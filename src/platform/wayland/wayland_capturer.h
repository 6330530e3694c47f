#pragma once

#include "platform/capture.h"
#include "platform/screens.h"
#include "platform/wayland/grabber_choice.h"

#include <functional>
#include <mutex>

namespace kestrum::platform::wayland {

// One-shot capture on Wayland: whole outputs read by the grabber; areas, and
// windows where the compositor lists them, cut out of them at exact physical
// pixels (physicalRect), never resampled.
// The grabber is chosen once, at first use, and the choice is logged.
class WaylandCapturer : public Capturer {
public:
    using Chooser = std::function<GrabberChoice()>;
    WaylandCapturer(const ScreenSource& screens, Chooser choose);

    Result<QImage> capture(const ContentFilter& filter, const CaptureConfiguration& configuration) override;
    // One reading of the grabber for all of them.
    std::vector<Result<QImage>> captureDisplays(const std::vector<uint32_t>& displayIds,
                                                const CaptureConfiguration& configuration) override;
    bool cutsWindowsFromDisplays() const override { return true; }

    // Whether some grabber can read outputs here; else why not.
    bool canCapture();
    QString unavailableReason();

private:
    OutputGrabber* grabber();
    Result<QImage> captureDisplay(uint32_t displayId, const CaptureConfiguration& configuration);
    Result<QImage> captureWindow(uint32_t windowId, const CaptureConfiguration& configuration);

    const ScreenSource& screens_;
    Chooser choose_;
    std::once_flag chosen_;
    GrabberChoice choice_;
};

}  // namespace kestrum::platform::wayland
