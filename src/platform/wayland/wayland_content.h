#pragma once

#include "platform/content.h"
#include "platform/screens.h"
#include "platform/wayland/picked_window_casts.h"

namespace kestrum::platform::wayland {

// Shareable content on Wayland: the screens as displays, and the windows
// where the compositor lists them (sway, through its IPC socket). Wayland
// itself gives clients no list of other clients' windows. A window the
// desktop's chooser picked for a recording is listed too, first, with its
// stream's size and no frame, until the recording takes it over.
class WaylandContentSource : public ContentSource {
public:
    WaylandContentSource(const ScreenSource& screens, const PickedWindowCasts& picked)
        : screens_(screens), picked_(picked)
    {
    }
    Result<ShareableContent> shareableContent(const ContentOptions& options = {}) override;

private:
    const ScreenSource& screens_;
    const PickedWindowCasts& picked_;
};

}  // namespace kestrum::platform::wayland
