#include "platform/wayland/picked_window_casts.h"

namespace kestrum::platform::wayland {

uint32_t PickedWindowCasts::keep(WindowCast cast)
{
    std::optional<WindowCast> older;
    uint32_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        if (nextId_ == 0)
            nextId_ = kFirstId;
        cast.windowId = id;
        older = std::exchange(kept_, std::move(cast));
    }
    // Closed outside the lock: closing waits for the stream's thread.
    older.reset();
    return id;
}

std::optional<ShareableWindow> PickedWindowCasts::listed() const
{
    std::lock_guard lock(mutex_);
    if (!kept_)
        return std::nullopt;
    ShareableWindow window;
    window.windowId = kept_->windowId;
    window.title = QStringLiteral("Window picked in the desktop's chooser");
    window.onScreen = true;
    window.pixelSize = kept_->firstFrame.size();
    return window;
}

std::optional<WindowCast> PickedWindowCasts::take(uint32_t windowId)
{
    std::optional<WindowCast> taken;
    {
        std::lock_guard lock(mutex_);
        taken = std::exchange(kept_, std::nullopt);
    }
    if (taken && taken->windowId != windowId)
        taken.reset();
    return taken;
}

}  // namespace kestrum::platform::wayland
