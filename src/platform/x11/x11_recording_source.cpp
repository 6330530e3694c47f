#include "platform/x11/x11_recording_source.h"

#include "platform/screens.h"

namespace kestrum::platform::x11 {

X11RecordingSource::X11RecordingSource(ConnectionHolder& connection, Capturer& capturer, const ScreenSource& screens,
                                       ContentFilter filter)
    : connection_(connection), capturer_(capturer), screens_(screens), filter_(filter)
{
}

Result<QImage> X11RecordingSource::capture(const CaptureConfiguration& configuration)
{
    Result<QImage> image = capturer_.capture(filter_, configuration);
    if (image) {
        last_ = image.value();
        return image;
    }
    if (filter_.kind == ContentFilter::Kind::Window) {
        // Before the first frame there is nothing to hold: the start fails.
        if (!last_.isNull() && windowExists())
            return last_;
        if (!last_.isNull())
            loss_ = SourceLoss::windowClosed;
        return image;
    }
    // A display that is still listed may fail for a moment (the server is
    // being reconfigured); the engine gives it a grace.
    if (!last_.isNull() && !screens_.screens().byDisplayId(filter_.id))
        loss_ = SourceLoss::displayGone;
    return image;
}

bool X11RecordingSource::windowExists()
{
    auto opened = connection_.get();
    if (!opened)
        return false;
    xcb_connection_t* c = opened.value()->get();
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, filter_.id), nullptr));
    return attributes != nullptr;
}

}  // namespace kestrum::platform::x11
