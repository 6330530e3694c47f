#pragma once

#include "platform/capture.h"

#include <QImage>
#include <QSize>

#include <memory>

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
    virtual ~RecordingSource() = default;
    // The target as it is now, cut and sized by the configuration; fails when
    // it cannot be had now.
    virtual Result<QImage> capture(const CaptureConfiguration& configuration) = 0;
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
