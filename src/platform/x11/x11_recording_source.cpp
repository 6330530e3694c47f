#include "platform/x11/x11_recording_source.h"

#include "platform/screens.h"
#include "platform/x11/x11_capturer.h"
#include "platform/x11/x11_damage_watch.h"

#include <QDebug>

namespace kestrum::platform::x11 {

X11RecordingSource::X11RecordingSource(ConnectionHolder& connection, X11Capturer& capturer,
                                       const ScreenSource& screens, ContentFilter filter)
    : connection_(connection),
      capturer_(capturer),
      screens_(screens),
      filter_(filter),
      damage_(X11DamageWatch::open(filter.kind == ContentFilter::Kind::Window ? std::optional<xcb_window_t>(filter.id)
                                                                             : std::nullopt))
{
    if (!damage_)
        qInfo("Recording: the X server does not report drawing (DAMAGE); every frame is grabbed");
}

X11RecordingSource::~X11RecordingSource() = default;

Result<std::optional<RecordingSource::TimedImage>> X11RecordingSource::nextFrame(
    const CaptureConfiguration& configuration)
{
    if (damage_ && !last_.isNull()) {
        std::optional<QRect> area;
        bool known = true;
        if (filter_.kind == ContentFilter::Kind::Display) {
            area = capturer_.displayArea(filter_.id, configuration.sourceRect);
            // A display no longer listed is for the grab to tell.
            known = area.has_value();
        }
        if (known && !damage_->takeChanged(area, configuration.showsCursor))
            return std::optional<TimedImage>();
    }
    return RecordingSource::nextFrame(configuration);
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
