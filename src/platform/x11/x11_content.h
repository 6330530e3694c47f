#pragma once

#include "platform/content.h"
#include "platform/x11/connection.h"

namespace kestrum::platform {
class ScreenSource;
}

namespace kestrum::platform::x11 {

// Shareable content of the X server: the screens as displays, and the
// top-level client windows. With an EWMH window manager the clients and their
// order come from _NET_CLIENT_LIST_STACKING (client windows, not the manager's
// frames); without one, from the root window's mapped children.
class X11ContentSource : public ContentSource {
public:
    X11ContentSource(ConnectionHolder& connection, const ScreenSource& screens);
    Result<ShareableContent> shareableContent(const ContentOptions& options = {}) override;

private:
    ConnectionHolder& connection_;
    const ScreenSource& screens_;
};

// The top-level client windows, topmost first (exposed for the capturer and tests).
Result<std::vector<xcb_window_t>> clientWindowsTopmostFirst(const Connection& connection);

// The window that is a direct child of the root and holds window (the
// manager's frame, or window itself); XCB_WINDOW_NONE when window is gone.
xcb_window_t topLevelAncestor(const Connection& connection, xcb_window_t window);

}  // namespace kestrum::platform::x11
