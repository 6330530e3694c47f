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
    ScreenCastRecordingSource(const Screen& screen, const CaptureConfiguration& configuration,
                              std::unique_ptr<portal::ScreenCastSession> session,
                              std::unique_ptr<pipewire::PipeWireStream> stream, QImage first)
        : screen_(screen), opened_(configuration), session_(std::move(session)), stream_(std::move(stream)), newest_(std::move(first))
    {
        stream_->setSinks(
            [this](const pipewire::VideoFrame& frame) {
                std::lock_guard lock(mutex_);
                newest_ = frame.image;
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
        QImage frame;
        {
            std::lock_guard lock(mutex_);
            if (ended_)
                return Error{endReason_};
            frame = newest_;
        }
        const QRect cut = this->cut(configuration, frame.size());
        if (cut.isEmpty())
            return Error{QStringLiteral("The recorded area lies outside the screen-cast stream")};
        return cut == frame.rect() ? frame : frame.copy(cut);
    }

    // An area's size is that of its cut.
    QSize frameSize() const override
    {
        std::lock_guard lock(mutex_);
        return cut(opened_, newest_.size()).size();
    }

    bool hasEnded() const override { return ended_; }

private:
    QRect cut(const CaptureConfiguration& configuration, QSize frame) const
    {
        const QRect whole(QPoint(), frame);
        if (!configuration.sourceRect)
            return whole;
        return physicalRect(*configuration.sourceRect, screen_) & whole;
    }

    const Screen screen_;
    const CaptureConfiguration opened_;
    std::unique_ptr<portal::ScreenCastSession> session_;
    std::unique_ptr<pipewire::PipeWireStream> stream_;
    mutable std::mutex mutex_;
    QImage newest_;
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
    options.restoreToken = QSettings().value(QString::fromLatin1(kRestoreTokenKey)).toString();
    auto session = portal::ScreenCastSession::open(client, *abilities, options);
    if (!session)
        return session.error();
    // A token is meant for one session: each one may hand out the next.
    if (const QString& token = session.value()->restoreToken(); !token.isEmpty())
        QSettings().setValue(QString::fromLatin1(kRestoreTokenKey), token);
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
                                                              std::move(video).value(), std::move(first->image));
    if (source->frameSize().isEmpty())
        return Error{QStringLiteral("The recorded area lies outside the screen-cast stream")};
    return std::unique_ptr<RecordingSource>(std::move(source));
}

}  // namespace kestrum::platform::wayland
