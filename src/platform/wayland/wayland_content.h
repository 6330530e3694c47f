#pragma once

#include "platform/content.h"
#include "platform/screens.h"

namespace kestrum::platform::wayland {

// Shareable content on Wayland: the screens as displays, and the windows
// where the compositor lists them (sway, through its IPC socket). Wayland
// itself gives clients no list of other clients' windows.
class WaylandContentSource : public ContentSource {
public:
    explicit WaylandContentSource(const ScreenSource& screens) : screens_(screens) {}
    Result<ShareableContent> shareableContent(const ContentOptions& options = {}) override;

private:
    const ScreenSource& screens_;
};

}  // namespace kestrum::platform::wayland
