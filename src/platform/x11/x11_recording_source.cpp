#include "platform/x11/x11_recording_source.h"

#include "platform/screens.h"
#include "platform/x11/x11_capturer.h"
#include "platform/x11/x11_damage_watch.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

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
    if (!damage_ || last_.isNull())
        return RecordingSource::nextFrame(configuration);
    std::optional<QRect> area;
    if (filter_.kind == ContentFilter::Kind::Display) {
        area = capturer_.displayArea(filter_.id, configuration.sourceRect);
        // A display no longer listed is for the grab to tell.
        if (!area)
            return RecordingSource::nextFrame(configuration);
    }
    const X11DamageWatch::Change change = damage_->take(area, configuration.showsCursor);
    if (!change.any)
        return std::optional<TimedImage>();
    if (area && change.where && last_.size() == area->size() && !configuration.outputSize.isValid()) {
        const auto asked = std::chrono::steady_clock::now();
        if (std::optional<QRect> part = readAgain(*area, *change.where, configuration.showsCursor)) {
            if (part->isEmpty())
                return std::optional<TimedImage>();
            return std::optional<TimedImage>(TimedImage{last_, asked, part});
        }
    }
    return RecordingSource::nextFrame(configuration);
}

std::optional<QRect> X11RecordingSource::readAgain(const QRect& area, const QRect& where, bool showsCursor)
{
    // Whole 16-pixel blocks of the recorded area: even for 4:2:0 and the
    // same few sizes again and again for the conversion.
    constexpr int kBlock = 16;
    const QRect inArea = where.translated(-area.topLeft()) & QRect(QPoint(0, 0), area.size());
    if (inArea.isEmpty())
        return QRect();
    const int left = inArea.left() / kBlock * kBlock;
    const int top = inArea.top() / kBlock * kBlock;
    const int right = std::min(area.width(), (inArea.right() + kBlock) / kBlock * kBlock);
    const int bottom = std::min(area.height(), (inArea.bottom() + kBlock) / kBlock * kBlock);
    const QRect part(QPoint(left, top), QPoint(right - 1, bottom - 1));
    Result<QImage> piece = capturer_.captureRootPart(part.translated(area.topLeft()), showsCursor);
    if (!piece || piece->size() != part.size() || piece->format() != last_.format())
        return std::nullopt;
    // Written into the kept frame; the engine has let go of the one it took.
    const qsizetype rowBytes = qsizetype(part.width()) * 4;
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(last_.scanLine(part.top() + y) + qsizetype(part.left()) * 4, piece->constScanLine(y), rowBytes);
    return part;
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
