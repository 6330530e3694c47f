/*
 * Turns a recording request into a content filter and a stream configuration, and holds the
 * capture engine that runs them. The request's capture type picks one of three builders, which
 * find the target in freshly queried content and work out the output size in pixels. Starting and
 * stopping hold commandMutex_ throughout, so they run one after the other. engineMutex_ covers
 * just the engine pointer, so state queries need not wait for a command to finish.
 */
#include "host/capture/recording_manager.h"

#include "host/capture/capture_engine.h"
#include "host/capture/recording_error.h"
#include "host/utils/pixel_size.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kestrum::host {

namespace {

constexpr int kMinimumWindowSide = 64;
// Assumed when a window's top-left corner lies on no known screen: a 300x200 frame is then
// recorded at 600x400.
constexpr double kScaleWithoutScreen = 2.0;

// Windows that are not on screen are left out, so a request for one ends as windowNotFound in
// createWindowFilter.
platform::Result<platform::ShareableContent> queryContent(platform::Platform& platform)
{
    platform::ContentOptions options;
    options.excludeDesktopWindows = false;
    options.onScreenWindowsOnly = true;
    return platform.content().shareableContent(options);
}

}  // namespace

RecordingManager::RecordingManager(std::shared_ptr<platform::Platform> platform) : platform_(std::move(platform)) {}

RecordingManager::~RecordingManager()
{
    // An engine still writing is finished, so that its file is complete.
    if (auto engine = this->engine(); engine && engine->hasOpenFile())
        engine->stopCapture();
}

// The lock lasts only for the copy. The caller's shared_ptr keeps the engine alive even if
// stopRecording drops captureEngine_ in the meantime.
std::shared_ptr<CaptureEngine> RecordingManager::engine() const
{
    std::lock_guard lock(engineMutex_);
    return captureEngine_;
}

// The request is resolved in full before the running engine is touched: an unknown display or a
// missing parameter returns an error and leaves the current recording going.
platform::Result<bool> RecordingManager::startRecording(const RecordingRequest& request)
{
    std::lock_guard command(commandMutex_);
    auto content = queryContent(*platform_);
    if (!content)
        return content.error();
    auto filter = createFilterConfiguration(request, content.value());
    if (!filter)
        return filter.error();
    StreamConfiguration configuration = createStreamConfiguration(
        filter->width, filter->height, request.frameRate, request.includeAudio, filter->sourceRect);
    configuration.microphoneDevice = request.microphoneDevice;

    // Never two engines writing: the running one is finished first.
    if (auto previous = engine(); previous && previous->hasOpenFile()) {
        qInfo("Stopping the running recording before starting a new one");
        previous->stopCapture();
    }
    auto fresh = std::make_shared<CaptureEngine>(platform_);
    {
        // Published before startCapture, so that status() and isRecording() already see the new
        // engine while it starts. If the start fails, it stays here until a later start replaces
        // it or a stop drops it.
        std::lock_guard lock(engineMutex_);
        captureEngine_ = fresh;
    }
    auto started = fresh->startCapture(configuration, filter->filter, request.outputPath);
    if (!started)
        return started.error();
    return true;
}

// Success has two forms: an empty optional when stopCapture succeeded, and a WriteProblem when it
// failed but the engine knows of a write failure. Other stop errors are passed on. The engine is
// let go in each of these cases, so a second stop answers notRecording.
platform::Result<std::optional<contracts::screen_capture::WriteProblem>> RecordingManager::stopRecording()
{
    std::lock_guard command(commandMutex_);
    auto current = engine();
    if (!current)
        return toError(RecordingError::notRecording());
    auto stopped = current->stopCapture();
    {
        std::lock_guard lock(engineMutex_);
        // current still holds the engine after this reset; the write failure, the time written and
        // the path are read from it below.
        if (captureEngine_ == current)
            captureEngine_.reset();
    }
    if (stopped)
        return std::optional<contracts::screen_capture::WriteProblem>();
    const std::optional<QString> failure = current->writeFailure();
    if (!failure)
        return stopped.error();
    // The file is finished with what was written whole: a recording kept
    // short, not a failed stop.
    return std::optional(contracts::screen_capture::WriteProblem{*failure, current->writtenUntil(), current->outputPath()});
}

bool RecordingManager::isRecording() const
{
    auto current = engine();
    return current && current->isRecording();
}

contracts::screen_capture::RecordingStatus RecordingManager::status() const
{
    using contracts::screen_capture::RecordingStatus;
    RecordingStatus status;
    // One copy serves the whole function, so the fields describe the same engine even if a start
    // swaps it meanwhile.
    const auto current = engine();
    if (!current)
        return status;
    // Told even once the file has been finished after the failure.
    status.writeFailure = current->writeFailure();
    // With no open file, only the write failure is reported; recording, loss and missing sound
    // keep their defaults.
    if (!current->hasOpenFile())
        return status;
    status.recording = current->isRecording();
    switch (current->loss()) {
    case platform::SourceLoss::none: break;
    case platform::SourceLoss::windowClosed: status.lost = RecordingStatus::Lost::windowClosed; break;
    case platform::SourceLoss::displayGone: status.lost = RecordingStatus::Lost::displayGone; break;
    case platform::SourceLoss::streamEnded: status.lost = RecordingStatus::Lost::streamEnded; break;
    }
    const CaptureEngine::MissingSound missing = current->missingSound();
    status.missingSystemSound = missing.systemSound;
    status.missingMicrophone = missing.microphone;
    return status;
}

platform::Result<FilterConfiguration> RecordingManager::createFilterConfiguration(
    const RecordingRequest& request, const platform::ShareableContent& content) const
{
    using contracts::screen_capture::CaptureType;
    const auto type = request.captureType();
    if (!type)
        return toError(RecordingError::invalidType());
    switch (*type) {
    case CaptureType::fullScreen: return createFullScreenFilter(request, content);
    case CaptureType::window: return createWindowFilter(request, content);
    case CaptureType::region: return createRegionFilter(request, content);
    }
    // Reached only with a value outside the three enumerators.
    return toError(RecordingError::invalidType());
}

platform::Result<FilterConfiguration> RecordingManager::createFullScreenFilter(
    const RecordingRequest& request, const platform::ShareableContent& content) const
{
    const auto displayId = request.displayNumber();
    if (!displayId)
        return toError(RecordingError::invalidArguments(QStringLiteral("Missing displayId")));
    const platform::ShareableDisplay* display = content.display(*displayId);
    if (!display) {
        QStringList available;
        for (const auto& d : content.displays)
            available << QString::number(d.displayId);
        return toError(RecordingError::displayNotFound(QStringLiteral("Display %1 not found. Available: [%2]")
                                                   .arg(*displayId)
                                                   .arg(available.join(QStringLiteral(", ")))));
    }
    FilterConfiguration result;
    result.filter = platform::ContentFilter::display(*displayId);
    // These sizes stand when no screen has this display's id. Otherwise the screen's frame times
    // its scale replaces them: 1920x1080 at 2.0 becomes 3840x2160.
    result.width = display->width;
    result.height = display->height;
    const platform::ScreenList screens = platform_->screens().screens();
    if (const platform::Screen* screen = screens.byDisplayId(*displayId)) {
        const double s = screen->scaleFactor;
        result.width = pixelCount(s * screen->frame.width());
        result.height = pixelCount(s * screen->frame.height());
        qInfo("Recording at native resolution: %dx%d (scale: %.1f)", result.width, result.height, s);
    }
    return result;
}

platform::Result<FilterConfiguration> RecordingManager::createWindowFilter(
    const RecordingRequest& request, const platform::ShareableContent& content) const
{
    const auto windowId = request.windowNumber();
    const platform::ShareableWindow* window = windowId ? content.window(*windowId) : nullptr;
    if (!window)
        return toError(RecordingError::windowNotFound());
    // A pixel size that comes with the window wins over frame times scale, and needs no screen
    // lookup.
    if (window->pixelSize) {
        FilterConfiguration result;
        result.filter = platform::ContentFilter::window(*windowId);
        result.width = std::max(window->pixelSize->width(), kMinimumWindowSide);
        result.height = std::max(window->pixelSize->height(), kMinimumWindowSide);
        qInfo("Recording window at the stream's size: %dx%d", result.width, result.height);
        return result;
    }
    // Window frames and screen frames are compared in the same (top-left) space.
    const platform::ScreenList screens = platform_->screens().screens();
    // The corner alone decides: a window that straddles two screens takes the scale of the one its
    // top-left corner is on.
    const platform::Screen* screen = screens.containingTopLeft(window->frame.topLeft());
    const double s = screen ? screen->scaleFactor : kScaleWithoutScreen;
    FilterConfiguration result;
    result.filter = platform::ContentFilter::window(*windowId);
    // The minimum applies after scaling, to each side by itself: a frame 20 wide and 300 high at
    // 2.0 gives 64x600, not 40x600.
    result.width = std::max(pixelCount(s * window->frame.width()), kMinimumWindowSide);
    result.height = std::max(pixelCount(s * window->frame.height()), kMinimumWindowSide);
    if (screen)
        qInfo("Recording window at native resolution: %dx%d (scale: %.1f)", result.width, result.height, s);
    return result;
}

platform::Result<FilterConfiguration> RecordingManager::createRegionFilter(
    const RecordingRequest& request, const platform::ShareableContent& content) const
{
    const auto displayId = request.displayNumber();
    const auto& x = request.x;
    const auto& y = request.y;
    const auto& width = request.width;
    const auto& height = request.height;
    if (!displayId || !x || !y || !width || !height)
        return toError(RecordingError::invalidArguments(QStringLiteral("Missing region parameters")));
    if (!content.display(*displayId))
        return toError(RecordingError::displayNotFound(QStringLiteral("Display %1 not found").arg(*displayId)));
    const platform::ScreenList screens = platform_->screens().screens();
    const platform::Screen* screen = screens.byDisplayId(*displayId);
    // The display must also be in the screen list: unlike a full-screen recording, a region cannot
    // do without the screen's origin and scale.
    if (!screen)
        return toError(RecordingError::displayNotFound(QStringLiteral("Screen for display %1 not found").arg(*displayId)));

    // The request's x and y share the screen frame's coordinate space; taking off this origin
    // makes them relative to the display, as sourceRect needs.
    const double fx = screen->frame.x(), fy = screen->frame.y();
    const double W = screen->frame.width(), H = screen->frame.height();
    const double s = screen->scaleFactor;
    // Moved inside the display, then cut to it; never scaled.
    const double sx = std::max(0.0, std::min(W - *width, *x - fx));
    const double sy = std::max(0.0, std::min(H - *height, *y - fy));
    // On a display 1920 wide with its origin at 0, x = 1800 and width 400 give sx = min(1520,
    // 1800) = 1520 and the full 400. A width of 2500 makes W - width negative, so sx becomes 0 and
    // the width is cut to 1920.
    const double sw = std::min(W - sx, *width);
    const double sh = std::min(H - sy, *height);
    FilterConfiguration result;
    result.filter = platform::ContentFilter::display(*displayId);
    result.width = pixelCount(s * sw);
    result.height = pixelCount(s * sh);
    // The rectangle stays in unscaled screen units while width and height above are in pixels: 400
    // wide at scale 2.0 is recorded 800 wide.
    result.sourceRect = QRectF(sx, sy, sw, sh);
    qInfo("Recording region at native resolution: %dx%d (scale: %.1f, sourceRect: %.0f,%.0f %.0fx%.0f)", result.width,
          result.height, s, sx, sy, sw, sh);
    return result;
}

// sourceRect has a value only for regions; without one there is no crop. The microphone is not set
// here: startRecording adds it to the result.
StreamConfiguration RecordingManager::createStreamConfiguration(int width, int height, int frameRate,
                                                                bool includeAudio,
                                                                const std::optional<QRectF>& sourceRect)
{
    StreamConfiguration configuration;
    configuration.size = QSize(width, height);
    configuration.frameRate = frameRate;
    configuration.showsCursor = true;
    configuration.sourceRect = sourceRect;
    configuration.capturesAudio = includeAudio;
    // Sample rate and channel count are filled in whether or not system sound is captured.
    configuration.sampleRate = 48000;
    configuration.channelCount = 2;
    return configuration;
}

}  // namespace kestrum::host
