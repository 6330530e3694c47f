#pragma once

#include "platform/recording_source.h"
#include "platform/x11/connection.h"

#include <QImage>

namespace kestrum::platform {
class ScreenSource;
}

namespace kestrum::platform::x11 {

// The frames of one recording on the X server, read through the one-shot
// capturer. A window that is only unmapped (minimised, or on another
// desktop) keeps its last frame until it is shown again; a destroyed window
// or a monitor no longer listed ends the recording.
class X11RecordingSource : public RecordingSource {
public:
    X11RecordingSource(ConnectionHolder& connection, Capturer& capturer, const ScreenSource& screens,
                       ContentFilter filter);

    Result<QImage> capture(const CaptureConfiguration& configuration) override;
    bool hasEnded() const override { return loss_ != SourceLoss::none; }
    SourceLoss loss() const override { return loss_; }

private:
    // Whether the window still exists, mapped or not; a broken connection
    // counts as gone.
    bool windowExists();

    ConnectionHolder& connection_;
    Capturer& capturer_;
    const ScreenSource& screens_;
    ContentFilter filter_;
    QImage last_;
    SourceLoss loss_ = SourceLoss::none;
};

}  // namespace kestrum::platform::x11
