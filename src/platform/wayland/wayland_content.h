#pragma once

#include "platform/content.h"
#include "platform/screens.h"

namespace kestrum::platform::wayland {

// Shareable content on Wayland: the screens as displays. Wayland gives
// clients no list of other clients' windows, so there are none here; windows
// are picked through the desktop instead.
class WaylandContentSource : public ContentSource {
public:
    explicit WaylandContentSource(const ScreenSource& screens) : screens_(screens) {}
    Result<ShareableContent> shareableContent(const ContentOptions& options = {}) override;

private:
    const ScreenSource& screens_;
};

}  // namespace kestrum::platform::wayland
