#pragma once

#include "platform/platform.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrum::host {

// A screenshot taken from a capture stream: the stream runs on its own thread
// ("screenshot.queue") at the display's pace, and its first frame, encoded as
// PNG, is the result. The completion runs exactly once, on that thread: with
// the bytes, or with the failure that ended the stream. One capturer serves one
// capture; destroying it waits for that result.
class StreamScreenCapturer {
public:
    using Completion = std::function<void(platform::Result<QByteArray>)>;

    explicit StreamScreenCapturer(std::shared_ptr<platform::Platform> platform);
    ~StreamScreenCapturer();
    StreamScreenCapturer(const StreamScreenCapturer&) = delete;
    StreamScreenCapturer& operator=(const StreamScreenCapturer&) = delete;

    void captureImage(const platform::ContentFilter& filter, const platform::CaptureConfiguration& configuration,
                      Completion completion);

    // Starts a capturer and waits for its result.
    static platform::Result<QByteArray> capture(std::shared_ptr<platform::Platform> platform,
                                                const platform::ContentFilter& filter,
                                                const platform::CaptureConfiguration& configuration);

private:
    void deliver(platform::Result<QByteArray> result);

    std::shared_ptr<platform::Platform> platform_;
    Completion completion_;
    std::atomic<bool> delivered_{false};
    std::thread stream_;
};

}  // namespace kestrum::host
