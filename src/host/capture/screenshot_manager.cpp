/*
 * Takes a still image in three steps: look the target up in freshly queried content, work out the
 * output size in pixels, and let take() capture and encode it. The three public captures differ in
 * how they find the target and its size, and share take() for the rest. No state changes between
 * calls, since the methods are const and the strategy is fixed at construction.
 */
#include "host/capture/screenshot_manager.h"

#include "host/capture/screenshot_error.h"
#include "host/capture/stream_screen_capturer.h"
#include "host/utils/pixel_size.h"
#include "platform/pixel_mapping.h"
#include "platform/png_encoder.h"

#include <QtGlobal>

#include <algorithm>

namespace kestrum::host {

namespace {

constexpr int kMinimumWindowSide = 64;
constexpr double kScaleWithoutScreen = 2.0;

// Called at the start of each capture, so an id that has since disappeared is reported as not
// found before anything is captured.
platform::Result<platform::ShareableContent> queryContent(platform::Platform& platform)
{
    platform::ContentOptions options;
    options.excludeDesktopWindows = false;
    options.onScreenWindowsOnly = true;
    return platform.content().shareableContent(options);
}

}  // namespace

ScreenshotManager::ScreenshotManager(std::shared_ptr<platform::Platform> platform, Strategy strategy)
    : platform_(std::move(platform)), strategy_(strategy)
{
}

platform::Result<QByteArray> ScreenshotManager::captureDisplay(uint32_t displayId) const
{
    auto content = queryContent(*platform_);
    if (!content)
        return content.error();
    const platform::ShareableDisplay* display = content->display(displayId);
    if (!display)
        return toError(ScreenshotError::displayNotFound);

    // Physical pixels: the matched screen's own (at a fractional scale its
    // frame times its scale falls short of them); the display's point size
    // when no screen shows it.
    const platform::ScreenList screens = platform_->screens().screens();
    // A display can be listed in the content without a matching screen, so this pointer is tested
    // before use.
    const platform::Screen* screen = screens.byDisplayId(displayId);
    platform::CaptureConfiguration configuration;
    configuration.outputSize = screen ? screen->nativeGeometry.size() : QSize(display->width, display->height);
    configuration.showsCursor = true;
    qInfo("Display capture at native resolution: %dx%d", configuration.outputSize.width(),
          configuration.outputSize.height());
    return take(platform::ContentFilter::display(displayId), configuration);
}

platform::Result<QByteArray> ScreenshotManager::captureWindow(uint32_t windowId) const
{
    auto content = queryContent(*platform_);
    if (!content)
        return content.error();
    const platform::ShareableWindow* window = content->window(windowId);
    if (!window)
        return toError(ScreenshotError::windowNotFound);

    // Window frames and screen frames are compared in the same (top-left) space.
    const platform::ScreenList screens = platform_->screens().screens();
    const platform::Screen* screen = screens.containingTopLeft(window->frame.topLeft());
    // The screen under the window's top-left corner decides the scale for the whole window, and
    // 2.0 stands in when no screen holds that corner.
    const double scale = screen ? screen->scaleFactor : kScaleWithoutScreen;
    platform::CaptureConfiguration configuration;
    // The minimum applies to each side separately: a pixel count of 40 by 200 becomes 64 by 200.
    configuration.outputSize = QSize(std::max(kMinimumWindowSide, pixelCount(scale * window->frame.width())),
                                     std::max(kMinimumWindowSide, pixelCount(scale * window->frame.height())));
    configuration.showsCursor = true;
    return take(platform::ContentFilter::window(windowId), configuration);
}

platform::Result<QByteArray> ScreenshotManager::captureArea(uint32_t displayId, const QRectF& rect) const
{
    auto content = queryContent(*platform_);
    if (!content)
        return content.error();
    if (!content->display(displayId))
        return toError(ScreenshotError::displayNotFound);

    const platform::ScreenList screens = platform_->screens().screens();
    const platform::Screen* screen = screens.byDisplayId(displayId);
    const QRectF frame = screen ? screen->frame : QRectF(0, 0, 0, 0);
    const double scale = screen ? screen->scaleFactor : 1.0;
    // Taking the screen's origin off x and y gives the offset inside the screen. On a screen 1440
    // wide with origin 0, x 1400 and w 100 give cx = min(1400, 1340) = 1340 and cw = 100. An area
    // wider than the screen gets cx 0 and the screen's width.
    const double sx = frame.x(), sy = frame.y(), sw = frame.width(), sh = frame.height();
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();

    // Moved inside the screen where it sticks out, then cut to the screen.
    const double cx = std::max(0.0, std::min(x - sx, sw - w));
    const double cy = std::max(0.0, std::min(y - sy, sh - h));
    // The cut must follow the move: cx and cy are final here, so the remaining room to the right
    // and below is known.
    const double cw = std::min(w, sw - cx);
    const double ch = std::min(h, sh - cy);

    platform::CaptureConfiguration configuration;
    // The output size is derived from this adjusted rectangle, not from rect, so both describe the
    // same area.
    configuration.sourceRect = QRectF(cx, cy, cw, ch);
    // The very pixels the area covers, never resampled.
    configuration.outputSize = screen ? platform::physicalRect(*configuration.sourceRect, *screen).size()
                                      : QSize(pixelCount(scale * cw), pixelCount(scale * ch));
    configuration.showsCursor = true;
    qInfo("Area capture - Output: %dx%d (scale: %.2f)", configuration.outputSize.width(),
          configuration.outputSize.height(), scale);
    return take(platform::ContentFilter::display(displayId), configuration);
}

platform::Result<QByteArray> ScreenshotManager::take(const platform::ContentFilter& filter,
                                                     const platform::CaptureConfiguration& configuration) const
{
    // The stream path returns finished PNG bytes and does its own null and encoding checks, so its
    // result is passed on as it is.
    if (strategy_ == Strategy::stream)
        return StreamScreenCapturer::capture(platform_, filter, configuration);
    auto image = platform_->capturer().capture(filter, configuration);
    // A failed capture keeps the platform's own error. An image that arrives but is null, or that
    // encodes to no bytes, becomes conversionFailed instead, so a success carries non-empty data
    // on this path.
    if (!image)
        return image.error();
    if (image->isNull())
        return toError(ScreenshotError::conversionFailed);
    QByteArray png = platform::encodePng(image.value());
    if (png.isEmpty())
        return toError(ScreenshotError::conversionFailed);
    return png;
}

}  // namespace kestrum::host
