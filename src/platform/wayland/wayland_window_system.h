#pragma once

#include "platform/window_system.h"

namespace kestrum::platform::wayland {

// The window system of a Wayland session, through Qt's Wayland plugin. A
// client cannot place its windows, nor see where they are: each overlay asks
// to be full screen on its output. Nothing shows through a translucent
// window that the overlays could rely on, so they paint the frozen picture.
class WaylandWindowSystem : public WindowSystem {
public:
    Qt::WindowFlags overlayFlags() const override;
    bool overlaysFullScreen() const override { return true; }
    // The app id ("kestrum", from the desktop file name) marks every window.
    void markOwnWindow(QWindow*) override {}
    bool liveTranslucency() const override { return false; }
    // The keyboard comes with the focus the compositor gives; no client can
    // grab it. True once some window of the application has it.
    bool takeKeyboard(QWindow* window) override;
    bool isShown(QWindow* window) const override;
    // Other clients' windows are out of sight, and Qt reports the outputs.
    std::unique_ptr<SurroundingsWatch> watchSurroundings() override;
};

}  // namespace kestrum::platform::wayland
