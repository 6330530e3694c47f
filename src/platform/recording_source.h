#pragma once

#include "platform/capture.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <chrono>
#include <memory>
#include <optional>

namespace kestrum::platform {

// Why a recording's target went away for good.
enum class SourceLoss {
    none,
    windowClosed,  // the recorded window was destroyed
    displayGone,  // the recorded monitor was removed or disconnected
    streamEnded,  // the desktop ended the stream
};

// Where one recording's frames come from, open from the recording's start to
// its stop. The recording engine asks for a frame at its own rate, from its
// frame thread. Most backends read the target afresh each time through their
// one-shot Capturer; a backend whose frames arrive as a stream (a screen cast)
// keeps the stream open and hands over its newest frame.
class RecordingSource {
public:
    struct TimedImage {
        QImage image;
        std::chrono::steady_clock::time_point shownAt;  // when the desktop showed it
        // The part that differs from the frame before (image pixels), when
        // the source knows; none: any of it may.
        std::optional<QRect> changed;
    };

    virtual ~RecordingSource() = default;
    // The target as it is now, cut and sized by the configuration; fails when
    // it cannot be had now.
    virtual Result<QImage> capture(const CaptureConfiguration& configuration) = 0;
    // The next frame of the recording with the moment it showed. By default
    // what capture() gives, shown when asked for. A stream's frames carry their own
    // moments, and one that sends frames only on change has none new for a
    // while: nullopt until the next one has come.
    virtual Result<std::optional<TimedImage>> nextFrame(const CaptureConfiguration& configuration)
    {
        const auto asked = std::chrono::steady_clock::now();
        auto image = capture(configuration);
        if (!image)
            return image.error();
        return std::optional<TimedImage>(TimedImage{std::move(image).value(), asked});
    }
    // How many times a frame's time the recording asks for one. A stream's
    // frames come on the desktop's clock: asked at the stream's own rate, the
    // two clocks' drift and jitter would skip some; asked twice as often, each
    // one is taken (and those closer than a frame's time to the one before
    // are left out).
    virtual int asksPerFrame() const { return 1; }
    // The size of the frames in pixels when the source, not the recording,
    // decides it (a stream's); invalid otherwise.
    virtual QSize frameSize() const { return {}; }
    // Whether the target has gone for good (the desktop ended the stream):
    // the recording ends at once, as for a closed window.
    virtual bool hasEnded() const { return false; }
    // What went, once hasEnded() says so.
    virtual SourceLoss loss() const { return hasEnded() ? SourceLoss::streamEnded : SourceLoss::none; }
};

// Reads the target through a one-shot capturer on every frame.
class CapturerRecordingSource : public RecordingSource {
public:
    CapturerRecordingSource(Capturer& capturer, ContentFilter filter) : capturer_(capturer), filter_(filter) {}
    Result<QImage> capture(const CaptureConfiguration& configuration) override
    {
        return capturer_.capture(filter_, configuration);
    }

private:
    Capturer& capturer_;
    ContentFilter filter_;
};

}  // namespace kestrum::platform
