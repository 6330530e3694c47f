#pragma once

#include "platform/window_system.h"
#include "platform/x11/qt_x11_connection.h"

namespace kestrum::platform::x11 {

// The window system over Qt's own X connection: the overlays' windows are
// Qt's, and the events about other windows reach Qt's event loop.
class X11WindowSystem : public WindowSystem {
public:
    Qt::WindowFlags overlayFlags() const override;
    bool overlaysFullScreen() const override { return false; }
    void markOwnWindow(QWindow* window) override;
    bool liveTranslucency() const override;
    bool takeKeyboard(QWindow* window) override;
    bool isShown(QWindow* window) const override;
    std::unique_ptr<SurroundingsWatch> watchSurroundings() override;

private:
    RootSubstructureSelection rootSelection_;
};

}  // namespace kestrum::platform::x11
