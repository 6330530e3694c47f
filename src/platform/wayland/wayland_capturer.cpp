#include "platform/wayland/wayland_capturer.h"

#include "platform/pixel_mapping.h"

#include <QLoggingCategory>

namespace kestrum::platform::wayland {

namespace {
Q_LOGGING_CATEGORY(lcPlatform, "kestrum.platform")
}

WaylandCapturer::WaylandCapturer(const ScreenSource& screens, Chooser choose)
    : screens_(screens), choose_(std::move(choose))
{
}

OutputGrabber* WaylandCapturer::grabber()
{
    std::call_once(chosen_, [this] {
        choice_ = choose_();
        if (choice_.grabber)
            qCInfo(lcPlatform, "Wayland capture through %s: %s", qPrintable(choice_.grabber->name()),
                   qPrintable(choice_.reason));
        else
            qCWarning(lcPlatform, "No Wayland capture: %s", qPrintable(choice_.reason));
    });
    return choice_.grabber.get();
}

bool WaylandCapturer::canCapture()
{
    return grabber() != nullptr;
}

QString WaylandCapturer::unavailableReason()
{
    return grabber() ? QString() : choice_.reason;
}

Result<QImage> WaylandCapturer::capture(const ContentFilter& filter, const CaptureConfiguration& configuration)
{
    if (configuration.outputSize.isValid() && configuration.outputSize.isEmpty())
        return Error{QStringLiteral("Invalid output size %1x%2")
                         .arg(configuration.outputSize.width())
                         .arg(configuration.outputSize.height())};
    if (filter.kind == ContentFilter::Kind::Window)
        return Error{QStringLiteral("Window %1 cannot be captured by its number: window capture on Wayland goes "
                                    "through the window picker")
                         .arg(filter.id)};
    auto image = captureDisplay(filter.id, configuration);
    if (!image)
        return image;
    if (configuration.outputSize.isValid() && image->size() != configuration.outputSize)
        return image->scaled(configuration.outputSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

Result<QImage> WaylandCapturer::captureDisplay(uint32_t displayId, const CaptureConfiguration& configuration)
{
    const ScreenList screens = screens_.screens();
    const Screen* screen = screens.byDisplayId(displayId);
    if (!screen)
        return Error{QStringLiteral("Display %1 not found").arg(displayId)};
    QRect cut;
    if (configuration.sourceRect) {
        cut = physicalRect(*configuration.sourceRect, *screen);
        if (cut.isEmpty())
            return Error{QStringLiteral("The source rectangle lies outside display %1").arg(displayId)};
    }
    OutputGrabber* reader = grabber();
    if (!reader)
        return Error{QStringLiteral("Screen capture is not available: %1").arg(choice_.reason)};
    auto whole = reader->grabOutput(*screen, configuration.showsCursor);
    if (!whole || !configuration.sourceRect)
        return whole;
    // The output may have changed size since the screen list was made.
    cut &= whole->rect();
    if (cut.isEmpty())
        return Error{QStringLiteral("The source rectangle lies outside display %1").arg(displayId)};
    if (cut == whole->rect())
        return whole;
    return whole->copy(cut);
}

}  // namespace kestrum::platform::wayland
