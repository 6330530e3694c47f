#pragma once

#include "platform/recording_source.h"
#include "platform/x11/connection.h"

#include <QImage>

#include <memory>

namespace kestrum::platform {
class ScreenSource;
}

namespace kestrum::platform::x11 {

class X11DamageWatch;
class X11Capturer;

// The frames of one recording on the X server, read through the one-shot
// capturer. A window that is only unmapped (minimised, or on another
// desktop) keeps its last frame until it is shown again; a destroyed window
// or a monitor no longer listed ends the recording. Where the server reports
// drawing (DAMAGE), a frame is grabbed only when what is recorded changed.
class X11RecordingSource : public RecordingSource {
public:
    X11RecordingSource(ConnectionHolder& connection, X11Capturer& capturer, const ScreenSource& screens,
                       ContentFilter filter);
    ~X11RecordingSource() override;

    Result<QImage> capture(const CaptureConfiguration& configuration) override;
    // Nothing new while nothing was drawn in the recorded area.
    Result<std::optional<TimedImage>> nextFrame(const CaptureConfiguration& configuration) override;
    bool hasEnded() const override { return loss_ != SourceLoss::none; }
    SourceLoss loss() const override { return loss_; }

private:
    // Reads the root pixels `where` (widened to whole blocks) of the display
    // area again into the kept frame; the part of the frame it wrote (empty
    // when nothing of it lies in the area), or none when that failed.
    std::optional<QRect> readAgain(const QRect& area, const QRect& where, bool showsCursor);
    // Whether the window still exists, mapped or not; a broken connection
    // counts as gone.
    bool windowExists();

    ConnectionHolder& connection_;
    X11Capturer& capturer_;
    const ScreenSource& screens_;
    ContentFilter filter_;
    std::unique_ptr<X11DamageWatch> damage_;
    QImage last_;
    SourceLoss loss_ = SourceLoss::none;
};

}  // namespace kestrum::platform::x11
