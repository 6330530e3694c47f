/*
 * Stands in for the system platform and answers from pictures of the displays already held in a
 * ScreenBackdrop. Display captures are cropped and scaled from the held picture; window captures
 * are cut out of it where the system's capturer works that way. Whatever the pictures cannot serve
 * goes to the system. A whole-display capture takes the picture out of the backdrop, so the order
 * of captures matters.
 */
#include "host/interactive/backdrop_capturer.h"

#include "host/interactive/screen_backdrop.h"
#include "platform/pixel_mapping.h"

#include <utility>

namespace kestrum::host {

BackdropPlatform::BackdropPlatform(std::shared_ptr<platform::Platform> system,
                                   std::shared_ptr<ScreenBackdrop> backdrop)
    : system_(std::move(system)), backdrop_(std::move(backdrop))
{
}

platform::ContentSource& BackdropPlatform::content()
{
    // The list built here holds displays only, so callers that need windows get the system's.
    if (windowsNeeded_ || !backdrop_ || backdrop_->isEmpty())
        return system_->content();
    return *this;
}

platform::Result<platform::ShareableContent> BackdropPlatform::shareableContent(const platform::ContentOptions&)
{
    platform::ShareableContent content;
    if (!backdrop_)
        return content;
    for (const ScreenBackdrop::Shot& shot : backdrop_->shots()) {
        // Without a number the display could not be named in a capture filter.
        if (!shot.screen.displayNumber)
            continue;
        const QRectF frame = shot.screen.topLeftFrame;
        content.displays.push_back(
            {*shot.screen.displayNumber, int(frame.width()), int(frame.height()), frame});
    }
    return content;
}

platform::Result<QImage> BackdropPlatform::capture(const platform::ContentFilter& filter,
                                                   const platform::CaptureConfiguration& configuration)
{
    if (filter.kind == platform::ContentFilter::Kind::Window && backdrop_ &&
        system_->capturer().cutsWindowsFromDisplays()) {
        // Only an empty optional falls through to the system; an error from the cut is returned as
        // it stands.
        if (auto cut = cutWindow(filter.id, configuration))
            return std::move(*cut);
    }
    ScreenBackdrop::Shot* shot =
        filter.kind == platform::ContentFilter::Kind::Display && backdrop_ ? backdrop_->findMutable(filter.id) : nullptr;
    // Reached by window captures too, and by a second capture of a display whose picture has been
    // used up.
    if (!shot || shot->image.isNull()) {
        platform::CaptureConfiguration withoutPointer = configuration;
        withoutPointer.showsCursor = false;
        return system_->capturer().capture(filter, withoutPointer);
    }
    // An unset QSize is invalid and means no scaling; a size such as 0x100 is valid yet empty and
    // is refused.
    if (configuration.outputSize.isValid() && configuration.outputSize.isEmpty())
        return platform::Error{QStringLiteral("Invalid output size %1x%2")
                                   .arg(configuration.outputSize.width())
                                   .arg(configuration.outputSize.height())};

    QRect rect = shot->image.rect();
    if (configuration.sourceRect) {
        platform::Screen pictured;
        pictured.topLeftFrame = shot->screen.topLeftFrame;
        // The picture's own bounds serve as the native geometry, so the result counts from the
        // picture's corner, not from the desktop's.
        pictured.nativeGeometry = shot->image.rect();
        pictured.scaleFactor = shot->screen.scaleFactor;
        rect = platform::physicalRect(*configuration.sourceRect, pictured);
    }
    if (rect.isEmpty())
        return platform::Error{QStringLiteral("The source rectangle lies outside display %1").arg(filter.id)};
    // The whole picture is used up rather than copied.
    QImage image = rect == shot->image.rect() ? std::exchange(shot->image, QImage()) : shot->image.copy(rect);
    image.setDevicePixelRatio(1.0);
    if (configuration.outputSize.isValid() && image.size() != configuration.outputSize)
        return image.scaled(configuration.outputSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<platform::Result<QImage>> BackdropPlatform::cutWindow(uint32_t windowId,
                                                                     const platform::CaptureConfiguration& configuration)
{
    auto content = system_->content().shareableContent({});
    // A failed lookup is not reported here: the caller then tries the system's own window capture.
    if (!content)
        return std::nullopt;
    const platform::ShareableWindow* window = content->window(windowId);
    if (!window)
        return std::nullopt;
    for (const ScreenBackdrop::Shot& shot : backdrop_->shots()) {
        const QRectF screen = shot.screen.topLeftFrame;
        if (!shot.screen.displayNumber || shot.image.isNull() || !screen.contains(window->frame.center()))
            continue;
        platform::CaptureConfiguration onDisplay = configuration;
        // Makes the frame relative to the display and trims what hangs over. With a 1920x1080
        // display at x 1920, a window at (1820, 100) sized 800x600 has its centre on it and
        // becomes (-100, 100), then (0, 100) sized 700x600.
        onDisplay.sourceRect = window->frame.translated(-screen.topLeft()) & QRectF(QPointF(), screen.size());
        // The filter is now a display, so this call cannot come back into cutWindow().
        return capture(platform::ContentFilter::display(*shot.screen.displayNumber), onDisplay);
    }
    return std::nullopt;
}

}  // namespace kestrum::host
