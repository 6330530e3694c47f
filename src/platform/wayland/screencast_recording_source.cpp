#include "platform/wayland/screencast_recording_source.h"

#include "platform/pixel_mapping.h"
#include "platform/wayland/pipewire/pipewire_stream.h"
#include "platform/wayland/portal/screencast_session.h"

#include <QLoggingCategory>
#include <QSettings>

#include <atomic>
#include <mutex>

namespace kestrum::platform::wayland {

namespace {

Q_LOGGING_CATEGORY(lcRecord, "kestrum.platform")

constexpr std::chrono::seconds kFirstFrameTimeout{5};
// The desktop's token for the monitor last chosen, in the preferences: the
// next recording asks for it again, so that the desktop may skip its chooser.
constexpr const char* kRestoreTokenKey = "wayland_screencast_restore_token";

class ScreenCastRecordingSource : public RecordingSource {
public:
    // screen: the monitor streamed, for cutting areas; none for a window,
    // whose frames are taken whole.
    ScreenCastRecordingSource(std::optional<Screen> screen, const CaptureConfiguration& configuration,
                              std::unique_ptr<portal::ScreenCastSession> session,
                              std::unique_ptr<pipewire::PipeWireStream> stream, pipewire::VideoFrame first)
        : screen_(std::move(screen)), opened_(configuration), session_(std::move(session)),
          stream_(std::move(stream)), newest_(std::move(first))
    {
        stream_->setSinks(
            [this](const pipewire::VideoFrame& frame) {
                std::lock_guard lock(mutex_);
                newest_ = frame;
                ++received_;
            },
            [this](const QString& reason) {
                {
                    std::lock_guard lock(mutex_);
                    endReason_ = reason;
                }
                ended_ = true;
            });
    }

    ~ScreenCastRecordingSource() override
    {
        // No sink runs once stop() returns, so the members it touches outlive it.
        stream_->stop();
        session_->close();
    }

    Result<QImage> capture(const CaptureConfiguration& configuration) override
    {
        auto frame = newest(configuration, true);
        if (!frame)
            return frame.error();
        return std::move(frame.value()->image);
    }

    // Each frame of the stream once, at the moment the desktop showed it.
    Result<std::optional<TimedImage>> nextFrame(const CaptureConfiguration& configuration) override
    {
        return newest(configuration, false);
    }

    // An area's size is that of its cut; a window's may change, so the
    // recording keeps its own.
    QSize frameSize() const override
    {
        if (!screen_)
            return {};
        std::lock_guard lock(mutex_);
        return cut(opened_, newest_.image.size()).size();
    }

    bool hasEnded() const override { return ended_; }
    int asksPerFrame() const override { return 2; }

private:
    // The newest frame, cut; nullopt when it was handed over before, unless
    // `again` asks for it anyway.
    Result<std::optional<TimedImage>> newest(const CaptureConfiguration& configuration, bool again)
    {
        pipewire::VideoFrame frame;
        {
            std::lock_guard lock(mutex_);
            if (ended_)
                return Error{endReason_};
            if (!again && taken_ == received_)
                return std::optional<TimedImage>();
            taken_ = received_;
            frame = newest_;
        }
        const QRect cut = this->cut(configuration, frame.image.size());
        if (cut.isEmpty())
            return Error{QStringLiteral("The recorded area lies outside the screen-cast stream")};
        QImage image = cut == frame.image.rect() ? std::move(frame.image) : frame.image.copy(cut);
        return std::optional<TimedImage>(TimedImage{std::move(image), frame.shownAt});
    }

    QRect cut(const CaptureConfiguration& configuration, QSize frame) const
    {
        const QRect whole(QPoint(), frame);
        if (!screen_ || !configuration.sourceRect)
            return whole;
        return physicalRect(*configuration.sourceRect, *screen_) & whole;
    }

    const std::optional<Screen> screen_;
    const CaptureConfiguration opened_;
    std::unique_ptr<portal::ScreenCastSession> session_;
    std::unique_ptr<pipewire::PipeWireStream> stream_;
    mutable std::mutex mutex_;
    pipewire::VideoFrame newest_;
    // Frames received and the count at the last one handed over; the first
    // frame (from the opening) counts as not yet handed over.
    uint64_t received_ = 1;
    uint64_t taken_ = 0;
    QString endReason_;
    std::atomic<bool> ended_{false};
};

}  // namespace

Result<std::unique_ptr<RecordingSource>> openScreenCastRecording(const Screen& screen,
                                                                 const CaptureConfiguration& configuration)
{
    auto client = std::make_shared<portal::PortalClient>();
    auto abilities = portal::ScreenCastSession::abilities(*client);
    if (!abilities)
        return abilities.error();
    if (!abilities->present)
        return Error{QStringLiteral("This desktop does not let applications record the screen: its portal offers "
                                    "no screen casts")};
    if (!abilities->offers(portal::ScreenCastSource::monitor))
        return Error{QStringLiteral("This desktop does not let applications record the screen: its screen casts "
                                    "offer no monitors")};
    portal::ScreenCastOptions options;
    options.source = portal::ScreenCastSource::monitor;
    options.cursorPreference = configuration.showsCursor
                                   ? std::vector{portal::ScreenCastCursor::embedded}
                                   : std::vector{portal::ScreenCastCursor::hidden};
    options.what = QStringLiteral("The recording");
    options.persist = true;
    const QString tokenKey = QString::fromLatin1(kRestoreTokenKey);
    options.restoreToken = QSettings().value(tokenKey).toString();
    auto session = portal::ScreenCastSession::open(client, *abilities, options);
    // A token the desktop no longer takes (revoked, or from another desktop)
    // is dropped, and the session asked for again without it: the chooser comes back.
    if (!session && !options.restoreToken.isEmpty() && portal::ScreenCastSession::isRefusal(session.error(), options)) {
        qCInfo(lcRecord, "The desktop refused the stored screen-cast token (%s); asking again without it",
               qPrintable(session.error().message));
        QSettings().remove(tokenKey);
        options.restoreToken.clear();
        session = portal::ScreenCastSession::open(client, *abilities, options);
    }
    if (!session) {
        // The user's answer in the desktop's chooser, said as what it means for the recording.
        if (portal::ScreenCastSession::isCancel(session.error(), options))
            return Error{QStringLiteral("The desktop refused to share the screen: its chooser was cancelled")};
        return session.error();
    }
    // A token is meant for one session: each one may hand out the next.
    if (const QString& token = session.value()->restoreToken(); !token.isEmpty())
        QSettings().setValue(tokenKey, token);
    const portal::ScreenCastStream announced = session.value()->streams().front();
    auto video =
        pipewire::PipeWireStream::connect(session.value()->takePipeWireRemote(), announced.nodeId, announced.size);
    if (!video) {
        session.value()->close();
        return video.error();
    }
    auto first = video.value()->firstFrame(kFirstFrameTimeout);
    if (!first) {
        video.value()->stop();
        session.value()->close();
        return first.error();
    }
    qCInfo(lcRecord, "Recording display %u through the ScreenCast portal: stream of %dx%d pixels", screen.displayId,
           first->image.width(), first->image.height());
    auto source = std::make_unique<ScreenCastRecordingSource>(screen, configuration, std::move(session).value(),
                                                              std::move(video).value(), std::move(first).value());
    if (source->frameSize().isEmpty())
        return Error{QStringLiteral("The recorded area lies outside the screen-cast stream")};
    return std::unique_ptr<RecordingSource>(std::move(source));
}

Result<std::unique_ptr<RecordingSource>> openWindowCastRecording(WindowCast cast)
{
    if (!cast.session || !cast.stream)
        return Error{QStringLiteral("The picked window's screen cast is no longer open")};
    qCInfo(lcRecord, "Recording window %u through the ScreenCast portal: stream of %dx%d pixels", cast.windowId,
           cast.firstFrame.width(), cast.firstFrame.height());
    pipewire::VideoFrame first;
    first.image = std::move(cast.firstFrame);
    first.arrivedAt = first.shownAt = std::chrono::steady_clock::now();
    return std::unique_ptr<RecordingSource>(std::make_unique<ScreenCastRecordingSource>(
        std::nullopt, CaptureConfiguration{}, std::move(cast.session), std::move(cast.stream), std::move(first)));
}

}  // namespace kestrum::platform::wayland
