/*
 * Turns capture requests into images by reading whole outputs through one grabber and cutting the
 * wanted part out. capture() sends a window to captureWindow(), which finds its frame in sway's
 * list and hands captureDisplay() the matching source rectangle, so displays, areas and windows
 * share one path to the grabber. captureDisplays() reads several whole outputs in a single grab
 * when neither a cut nor an output size is asked for. Failures come back as Error results.
 */
#include "platform/wayland/wayland_capturer.h"

#include "platform/pixel_mapping.h"
#include "platform/wayland/sway_tree.h"

#include <QLoggingCategory>

#include <algorithm>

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
    // call_once makes callers on other threads wait until the choice is complete, and choice_ is
    // not written after it, so it can be read without a lock once grabber() has returned. A choice
    // without a grabber is kept too and not tried again.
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
    // grabber() has to run first, since it fills choice_; the reason is empty while a grabber
    // exists.
    return grabber() ? QString() : choice_.reason;
}

Result<QImage> WaylandCapturer::capture(const ContentFilter& filter, const CaptureConfiguration& configuration)
{
    // An invalid size, such as QSize's default -1x-1, means no scaling. A valid but empty one,
    // such as 0x600, is refused before anything is read.
    if (configuration.outputSize.isValid() && configuration.outputSize.isEmpty())
        return Error{QStringLiteral("Invalid output size %1x%2")
                         .arg(configuration.outputSize.width())
                         .arg(configuration.outputSize.height())};
    auto image = filter.kind == ContentFilter::Kind::Window ? captureWindow(filter.id, configuration)
                                                            : captureDisplay(filter.id, configuration);
    if (!image)
        return image;
    // Scaling fills the requested size without keeping proportions: an 800x600 image asked for as
    // 400x400 comes out squeezed.
    if (configuration.outputSize.isValid() && image->size() != configuration.outputSize)
        return image->scaled(configuration.outputSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::vector<Result<QImage>> WaylandCapturer::captureDisplays(const std::vector<uint32_t>& displayIds,
                                                             const CaptureConfiguration& configuration)
{
    OutputGrabber* reader = grabber();
    if (!reader || configuration.sourceRect || configuration.outputSize.isValid())
        return Capturer::captureDisplays(displayIds, configuration);
    const ScreenList screens = screens_.screens();
    std::vector<Screen> wanted;
    for (const uint32_t id : displayIds) {
        // One unknown id sends the entire list to the base class, so wanted holds one screen per
        // id, in the caller's order, when the grab below starts.
        const Screen* screen = screens.byDisplayId(id);
        if (!screen)
            return Capturer::captureDisplays(displayIds, configuration);
        wanted.push_back(*screen);
    }
    std::vector<Result<QImage>> images;
    auto whole = reader->grabOutputs(wanted, configuration.showsCursor);
    // A failed grab gives a single error, which is repeated for each screen so that the caller
    // still gets one result per id.
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (whole)
            images.push_back(std::move(whole.value()[i]));
        else
            images.push_back(whole.error());
    }
    return images;
}

Result<QImage> WaylandCapturer::captureWindow(uint32_t windowId, const CaptureConfiguration& configuration)
{
    // The window's rectangle of the output that holds its middle, as the
    // compositor shows it: whatever lies above the window shows too.
    const ScreenList screens = screens_.screens();
    auto windows = swayWindows(screens);
    if (!windows)
        return windows.error();
    const auto window = std::find_if(windows->begin(), windows->end(),
                                     [&](const ShareableWindow& w) { return w.windowId == windowId; });
    if (window == windows->end())
        return Error{QStringLiteral("Window %1 not found").arg(windowId)};
    const Screen* screen = screens.containingTopLeft(window->frame.center());
    if (!screen)
        return Error{QStringLiteral("Window %1 at %2,%3 %4x%5 is on no screen")
                         .arg(windowId)
                         .arg(window->frame.x())
                         .arg(window->frame.y())
                         .arg(window->frame.width())
                         .arg(window->frame.height())};
    CaptureConfiguration onDisplay = configuration;
    // Moves the frame from global to screen coordinates and clips it to the screen, replacing a
    // source rectangle the caller gave. A 400x300 window at 3600,100 on a 1920x1080 screen at
    // 1920,0 becomes 1680,100 with 240x300 left.
    onDisplay.sourceRect = window->frame.translated(-screen->topLeftFrame.topLeft()) &
                           QRectF(QPointF(), screen->topLeftFrame.size());
    return captureDisplay(screen->displayId, onDisplay);
}

Result<QImage> WaylandCapturer::captureDisplay(uint32_t displayId, const CaptureConfiguration& configuration)
{
    const ScreenList screens = screens_.screens();
    const Screen* screen = screens.byDisplayId(displayId);
    if (!screen)
        return Error{QStringLiteral("Display %1 not found").arg(displayId)};
    QRect cut;
    if (configuration.sourceRect) {
        // Checked before the grab, so a rectangle off the display fails without reading the
        // output.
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
