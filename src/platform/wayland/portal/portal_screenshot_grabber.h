#pragma once

#include "platform/wayland/output_grabber.h"
#include "platform/wayland/portal/screenshot_portal.h"

#include <atomic>
#include <functional>
#include <memory>

namespace kestrum::platform::wayland::portal {

// Outputs cut from the Screenshot portal's picture of the whole layout: one
// portal round trip serves every output asked for at once. Pixel-exact only
// for outputs at the picture's scale (the highest); the desktop resampled the
// others into the picture. The portal draws no pointer, whatever is asked.
class PortalScreenshotGrabber : public OutputGrabber {
public:
    // currentScreens: the layout as it is now, every output (the picture
    // covers them all, whichever are grabbed).
    PortalScreenshotGrabber(std::shared_ptr<PortalClient> client, std::function<ScreenList()> currentScreens);

    QString name() const override;
    Result<QImage> grabOutput(const Screen& screen, bool withPointer) override;
    Result<std::vector<QImage>> grabOutputs(const std::vector<Screen>& screens, bool withPointer) override;

private:
    void notePointerNotDrawn(bool withPointer);

    ScreenshotPortal portal_;
    std::function<ScreenList()> currentScreens_;
    std::atomic<bool> pointerNoted_{false};
};

// The grabber, when the desktop's portal offers the Screenshot interface at
// the version it needs; else why not, fit for the capture log and the
// permission dialog. Asks the portal over D-Bus: call it off the GUI thread.
Result<std::unique_ptr<OutputGrabber>> openPortalScreenshotGrabber(
    std::function<ScreenList()> currentScreens, std::shared_ptr<PortalClient> client = std::make_shared<PortalClient>());

}  // namespace kestrum::platform::wayland::portal
