#pragma once

#include "host/interactive/x11_overlay_support.h"
#include "platform/platform.h"

#include <memory>
#include <optional>

namespace kestrum::host {

class ScreenBackdrop;

// The platform as an interactive screenshot sees it: screens, content and
// access are the system's, but a display (or a part of one) is cut from the
// pictures taken before the overlays appeared, with the pointer drawn where
// it was at the pick. So the result never holds an overlay pixel and does not
// wait for other programs to repaint. Windows are captured from the system
// (their own pixels never include the overlays).
class BackdropPlatform : public platform::Platform, public platform::Capturer {
public:
    BackdropPlatform(std::shared_ptr<platform::Platform> system, std::shared_ptr<const ScreenBackdrop> backdrop,
                     std::optional<x11::PointerSnapshot> pointer);

    platform::ScreenSource& screens() override { return system_->screens(); }
    platform::ContentSource& content() override { return system_->content(); }
    platform::Capturer& capturer() override { return *this; }
    platform::ScreenCaptureAccess& access() override { return system_->access(); }

    platform::Result<QImage> capture(const platform::ContentFilter& filter,
                                     const platform::CaptureConfiguration& configuration) override;

private:
    std::shared_ptr<platform::Platform> system_;
    std::shared_ptr<const ScreenBackdrop> backdrop_;
    std::optional<x11::PointerSnapshot> pointer_;
};

}  // namespace kestrum::host
