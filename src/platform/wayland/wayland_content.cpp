#include "platform/wayland/wayland_content.h"

namespace kestrum::platform::wayland {

Result<ShareableContent> WaylandContentSource::shareableContent(const ContentOptions&)
{
    ShareableContent content;
    for (const Screen& s : screens_.screens())
        content.displays.push_back({s.displayId, static_cast<int>(s.topLeftFrame.width()),
                                    static_cast<int>(s.topLeftFrame.height()), s.topLeftFrame});
    return content;
}

}  // namespace kestrum::platform::wayland
