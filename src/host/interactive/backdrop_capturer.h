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
// come from the system (their own pixels never include the overlays), except
// where a window's picture is its rectangle of the display: then it is cut
// from the pictures too, as it was shown while it was picked. Screens and
// access come from the system. The pointer that made the pick is not part of what was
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
    // The window's rectangle of the picture of the display under its middle;
    // nothing when the window or such a picture is missing.
    std::optional<platform::Result<QImage>> cutWindow(uint32_t windowId,
                                                      const platform::CaptureConfiguration& configuration);

    std::shared_ptr<platform::Platform> system_;
    std::shared_ptr<ScreenBackdrop> backdrop_;
    bool windowsNeeded_ = true;
};

}  // namespace kestrum::host
