#pragma once

#include "platform/platform.h"

#include <memory>
#include <optional>

namespace kestrum::host {

class ScreenBackdrop;

// The platform as an interactive screenshot sees it. A display (or a part of
// one) is cut from the pictures taken before the overlays appeared: the result
// never holds an overlay pixel and does not wait for other programs to
// repaint, nor for the server. The displays listed are those pictured. Windows
// come from the system (their own pixels never include the overlays); so do
// screens and access. The pointer that made the pick is not part of what was
// picked, so no capture through here shows it.
class BackdropPlatform : public platform::Platform, public platform::ContentSource, public platform::Capturer {
public:
    // backdrop: the pictures this capture may use up (it draws into them).
    BackdropPlatform(std::shared_ptr<platform::Platform> system, std::shared_ptr<ScreenBackdrop> backdrop);

    platform::ScreenSource& screens() override { return system_->screens(); }
    platform::ContentSource& content() override;
    platform::Capturer& capturer() override { return *this; }
    platform::ScreenCaptureAccess& access() override { return system_->access(); }

    // Windows from the system, displays from the pictures.
    platform::Result<platform::ShareableContent> shareableContent(const platform::ContentOptions& options) override;
    platform::Result<QImage> capture(const platform::ContentFilter& filter,
                                     const platform::CaptureConfiguration& configuration) override;

    // Whether content() answers without asking the system (no windows then).
    void setWindowsNeeded(bool needed) { windowsNeeded_ = needed; }

private:
    std::shared_ptr<platform::Platform> system_;
    std::shared_ptr<ScreenBackdrop> backdrop_;
    bool windowsNeeded_ = true;
};

}  // namespace kestrum::host
