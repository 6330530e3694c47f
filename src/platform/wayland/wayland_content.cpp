/*
 * Builds the list of what can be shared from one snapshot of the screens: the screens as displays,
 * and as windows the picked one, if there is one, followed by sway's in the order swayWindows()
 * gives them. A window list that cannot be read is logged and still yields a successful result.
 */
#include "platform/wayland/wayland_content.h"

#include "platform/wayland/sway_tree.h"

#include <QLoggingCategory>

namespace kestrum::platform::wayland {

namespace {
Q_LOGGING_CATEGORY(lcContent, "kestrum.platform")
}

Result<ShareableContent> WaylandContentSource::shareableContent(const ContentOptions& options)
{
    ShareableContent content;
    const ScreenList screens = screens_.screens();
    for (const Screen& s : screens)
        content.displays.push_back({s.displayId, static_cast<int>(s.topLeftFrame.width()),
                                    static_cast<int>(s.topLeftFrame.height()), s.topLeftFrame});
    // Added outside the loop below, so onScreenWindowsOnly does not filter it out.
    if (std::optional<ShareableWindow> picked = picked_.listed())
        content.windows.push_back(std::move(*picked));
    // The displays stay usable when the compositor's window list cannot be read.
    auto windows = swayWindows(screens);
    if (!windows) {
        qCWarning(lcContent, "No window list: %s", qPrintable(windows.error().message));
        return content;
    }
    for (ShareableWindow& window : windows.value()) {
        if (options.onScreenWindowsOnly && !window.onScreen)
            continue;
        content.windows.push_back(std::move(window));
    }
    return content;
}

}  // namespace kestrum::platform::wayland
