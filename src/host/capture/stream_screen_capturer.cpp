/*
 * Captures and encodes one image on a separate thread and reports it through a completion.
 * captureImage() starts the thread, each way out of its body goes through deliver(), and the
 * destructor joins it. The static capture() turns this into a blocking call by waiting on a
 * future.
 */
#include "host/capture/stream_screen_capturer.h"

#include "host/capture/screenshot_error.h"
#include "platform/png_encoder.h"

#include <condition_variable>
#include <future>

#include <pthread.h>

namespace kestrum::host {

StreamScreenCapturer::StreamScreenCapturer(std::shared_ptr<platform::Platform> platform)
    : platform_(std::move(platform))
{
}

StreamScreenCapturer::~StreamScreenCapturer()
{
    // Not joinable if captureImage() was never called, and joining then would throw.
    if (stream_.joinable())
        stream_.join();
}

void StreamScreenCapturer::deliver(platform::Result<QByteArray> result)
{
    // The first result wins; later frames and stop reports are ignored.
    if (delivered_.exchange(true))
        return;
    // The atomic exchange lets one caller through, which also matters to capture(): setting its
    // promise twice would throw.
    if (completion_)
        completion_(std::move(result));
}

void StreamScreenCapturer::captureImage(const platform::ContentFilter& filter,
                                        const platform::CaptureConfiguration& configuration, Completion completion)
{
    // Stored before the thread starts, because the thread may deliver at once. The thread copies
    // filter and configuration, as the caller's references may end first.
    completion_ = std::move(completion);
    stream_ = std::thread([this, filter, configuration] {
        pthread_setname_np(pthread_self(), "screenshot.queue");
        // The stream's first frame is the picture; the stream ends with it.
        auto frame = platform_->capturer().capture(filter, configuration);
        if (!frame) {
            deliver(frame.error());
            return;
        }
        if (frame->isNull()) {
            deliver(toError(ScreenshotError::conversionFailed));
            return;
        }
        QByteArray png = platform::encodePng(frame.value());
        if (png.isEmpty()) {
            deliver(toError(ScreenshotError::conversionFailed));
            return;
        }
        qInfo("Screenshot captured: %dx%d pixels", frame->width(), frame->height());
        deliver(std::move(png));
    });
}

platform::Result<QByteArray> StreamScreenCapturer::capture(std::shared_ptr<platform::Platform> platform,
                                                           const platform::ContentFilter& filter,
                                                           const platform::CaptureConfiguration& configuration)
{
    std::promise<platform::Result<QByteArray>> promise;
    auto future = promise.get_future();
    // Declared after the promise and so destroyed before it: the join in the destructor ensures
    // that the thread has left the completion before the promise it refers to goes away.
    StreamScreenCapturer capturer(std::move(platform));
    capturer.captureImage(filter, configuration,
                          [&promise](platform::Result<QByteArray> result) { promise.set_value(std::move(result)); });
    return future.get();
}

}  // namespace kestrum::host
