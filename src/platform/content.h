#pragma once

#include "platform/result.h"

#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrum::platform {

// The window's role as the window manager sees it (_NET_WM_WINDOW_TYPE).
enum class WindowType {
    Normal, Desktop, Dock, Toolbar, Menu, Utility, Splash, Dialog,
    DropdownMenu, PopupMenu, Tooltip, Notification, Combo, Dnd,
};
QString windowTypeName(WindowType type);  // "normal", "desktop", "dock", ...

// The application that owns a window.
struct OwningApplication {
    QString name;  // WM_CLASS class, else the process name
    QString identifier;  // WM_CLASS instance name ("kestrum" for us); may be empty
    int64_t processId = 0;  // _NET_WM_PID, 0 when unknown

    bool operator==(const OwningApplication&) const = default;
};

// A display of the shareable content.
struct ShareableDisplay {
    uint32_t displayId = 0;
    int width = 0;  // points
    int height = 0;  // points
    QRectF frame;  // top-left global points

    bool operator==(const ShareableDisplay&) const = default;
};

// A top-level window of the shareable content.
struct ShareableWindow {
    uint32_t windowId = 0;  // the client window (not a window-manager frame)
    QString title;  // empty when the window has none
    std::optional<OwningApplication> owner;  // none when nothing names one
    QRectF frame;  // the client area, top-left global points
    bool onScreen = false;  // mapped, not minimised, and on some screen
    WindowType type = WindowType::Normal;
    // Its size in pixels where the desktop streams it and keeps its place to
    // itself (a window picked in the desktop's chooser: the frame is empty).
    std::optional<QSize> pixelSize;

    bool operator==(const ShareableWindow&) const = default;
};

struct ShareableContent {
    std::vector<ShareableDisplay> displays;  // the screens' order, primary first
    std::vector<ShareableWindow> windows;  // stacking order, topmost first

    const ShareableDisplay* display(uint32_t displayId) const;
    const ShareableWindow* window(uint32_t windowId) const;
};

struct ContentOptions {
    bool excludeDesktopWindows = false;  // leave out windows of type Desktop
    bool onScreenWindowsOnly = true;  // leave out windows that are not onScreen
};

// The shareable-content role: what can be captured right now.
// Thread-safe; blocks while it asks the system, so call it off the GUI thread
// where that matters. Fails when the system cannot be asked.
class ContentSource {
public:
    virtual ~ContentSource() = default;
    virtual Result<ShareableContent> shareableContent(const ContentOptions& options = {}) = 0;
};

}  // namespace kestrum::platform
