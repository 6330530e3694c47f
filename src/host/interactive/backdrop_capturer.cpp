/*
 * Stands in for the platform during an interactive screenshot and answers display captures from
 * pictures already taken. Content queries come back to this object only when no windows are needed
 * and there are pictures; otherwise the system answers. A capture looks up the picture by display
 * id, cuts and scales it, and falls back to the system's capturer when there is none. Pictures are
 * shared state that captures consume, so the order of captures matters.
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
    if (windowsNeeded_ || !backdrop_ || backdrop_->isEmpty())
        return system_->content();
    return *this;
}

// Lists displays only, and the options are not consulted. A picture without a display number is
// left out, as capture could not find it by id.
platform::Result<platform::ShareableContent> BackdropPlatform::shareableContent(const platform::ContentOptions&)
{
    platform::ShareableContent content;
    if (!backdrop_)
        return content;
    for (const ScreenBackdrop::Shot& shot : backdrop_->shots()) {
        if (!shot.screen.displayNumber)
            continue;
        const QRectF frame = shot.screen.topLeftFrame;
        content.displays.push_back(
            {*shot.screen.displayNumber, int(frame.width()), int(frame.height()), frame});
    }
    return content;
}

// A request for the full picture moves it out and leaves a null image behind, so the next capture
// of that display goes to the system. A partial request copies and keeps the picture.
platform::Result<QImage> BackdropPlatform::capture(const platform::ContentFilter& filter,
                                                   const platform::CaptureConfiguration& configuration)
{
    ScreenBackdrop::Shot* shot =
        filter.kind == platform::ContentFilter::Kind::Display && backdrop_ ? backdrop_->findMutable(filter.id) : nullptr;
    if (!shot || shot->image.isNull()) {
        platform::CaptureConfiguration withoutPointer = configuration;
        withoutPointer.showsCursor = false;
        return system_->capturer().capture(filter, withoutPointer);
    }
    // A default QSize is invalid and means the native size. One such as 0x100 is valid but empty,
    // and is refused.
    if (configuration.outputSize.isValid() && configuration.outputSize.isEmpty())
        return platform::Error{QStringLiteral("Invalid output size %1x%2")
                                   .arg(configuration.outputSize.width())
                                   .arg(configuration.outputSize.height())};

    QRect rect = shot->image.rect();
    if (configuration.sourceRect) {
        // The native geometry is the picture's own rectangle, starting at 0,0, so the result
        // counts pixels inside the picture rather than on the desktop.
        platform::Screen pictured;
        pictured.topLeftFrame = shot->screen.topLeftFrame;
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

}  // namespace kestrum::host
