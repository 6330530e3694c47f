#pragma once

#include "platform/platform.h"

#include <QByteArray>
#include <QRectF>

#include <memory>

namespace kestrum::host {

// Takes one still image of a display, a window or a rectangle of a display and
// returns it as PNG bytes, in the display's physical pixels. Each capture looks
// its target up in the current shareable content. Blocking: run it off the GUI
// thread. Failures carry a ScreenshotError description, or the platform's own
// message when the system failed.
class ScreenshotManager {
public:
    // How the image is taken: the platform's one-shot capture, or the first
    // frame of a capture stream (StreamScreenCapturer) where the one-shot path
    // is not available.
    enum class Strategy { oneShot, stream };

    explicit ScreenshotManager(std::shared_ptr<platform::Platform> platform, Strategy strategy = Strategy::oneShot);

    platform::Result<QByteArray> captureDisplay(uint32_t displayId) const;
    platform::Result<QByteArray> captureWindow(uint32_t windowId) const;
    // rect: x and y are the display's screen frame origin (bottom-left global
    // points) plus the area's offset from the screen's top-left corner (y down).
    platform::Result<QByteArray> captureArea(uint32_t displayId, const QRectF& rect) const;

private:
    platform::Result<QByteArray> take(const platform::ContentFilter& filter,
                                      const platform::CaptureConfiguration& configuration) const;

    std::shared_ptr<platform::Platform> platform_;
    Strategy strategy_;
};

}  // namespace kestrum::host
