/*
 * Decides from the environment, once at construction, how windows are picked for screenshots and
 * for recordings, and runs the picks that go through the desktop's chooser. pick() checks the
 * portal's abilities, opens a screen cast session, connects to its PipeWire stream and waits for
 * the first frame. For a screenshot it then ends both and returns the picture; for a recording it
 * hands both to the shared PickedWindowCasts and returns the id they are kept under.
 */
#include "platform/wayland/wayland_window_picker.h"

#include "platform/wayland/picked_window_casts.h"
#include "platform/wayland/pipewire/pipewire_stream.h"
#include "platform/wayland/portal/screencast_session.h"

#include <QLoggingCategory>

namespace kestrum::platform::wayland {

namespace {

Q_LOGGING_CATEGORY(lcPick, "kestrum.platform")

using Status = WindowPickOutcome::Status;

const QString kNoWindowPicks = QStringLiteral("This desktop does not let applications pick a window");
constexpr std::chrono::seconds kFirstFrameTimeout{5};

}  // namespace

WaylandWindowPicker::WaylandWindowPicker(PickedWindowCasts& casts, const QProcessEnvironment& environment)
    : casts_(casts)
{
    const QString forced = environment.value(QStringLiteral("KESTRUM_WINDOW_PICK"));
    if (forced == QLatin1String("sway")) {
        screenshotKind_ = Kind::overlayList;
        recordingKind_ = Kind::overlayList;
    } else if (forced == QLatin1String("portal")) {
        // recordingKind_ already starts as the desktop's chooser, so only the screenshots' kind
        // has to be set here and in the unforced case below.
        screenshotKind_ = Kind::desktopChooser;
    } else if (!forced.isEmpty()) {
        // An unknown value disables both purposes instead of falling back to a default, and pick()
        // returns this reason.
        screenshotKind_ = Kind::unavailable;
        recordingKind_ = Kind::unavailable;
        unavailableReason_ = QStringLiteral("KESTRUM_WINDOW_PICK must be sway or portal, not '%1'").arg(forced);
    } else {
        screenshotKind_ = environment.value(QStringLiteral("SWAYSOCK")).isEmpty() ? Kind::desktopChooser
                                                                                 : Kind::overlayList;
    }
    qCInfo(lcPick, "Window picks for screenshots: %s%s",
           screenshotKind_ == Kind::overlayList      ? "Kestrum's overlays over sway's window list"
           : screenshotKind_ == Kind::desktopChooser ? "the desktop's chooser (ScreenCast portal)"
                                                     : "unavailable",
           forced.isEmpty() ? "" : " (forced by KESTRUM_WINDOW_PICK)");
}

WindowPicker::Kind WaylandWindowPicker::kind(PickPurpose purpose) const
{
    return purpose == PickPurpose::recording ? recordingKind_ : screenshotKind_;
}

WindowPickOutcome WaylandWindowPicker::pick(PickPurpose purpose)
{
    if (kind(purpose) == Kind::unavailable)
        return WindowPickOutcome::ended(Status::unavailable,
                                        unavailableReason_.isEmpty() ? kNoWindowPicks : unavailableReason_);
    // Overlay picks are not made here: a caller has to ask kind() first and call pick() only for
    // the desktop's chooser.
    if (kind(purpose) != Kind::desktopChooser)
        return WindowPickOutcome::ended(Status::failed,
                                        QStringLiteral("Windows are picked on Kestrum's overlays here"));

    auto client = std::make_shared<portal::PortalClient>();
    auto abilities = portal::ScreenCastSession::abilities(*client);
    if (!abilities)
        return WindowPickOutcome::ended(Status::failed, abilities.error().message);
    if (!abilities->present)
        return WindowPickOutcome::ended(Status::unavailable,
                                        kNoWindowPicks + QStringLiteral(": its portal offers no screen casts"));
    if (!abilities->offers(portal::ScreenCastSource::window))
        return WindowPickOutcome::ended(Status::unavailable,
                                        kNoWindowPicks + QStringLiteral(": its screen casts offer no windows"));

    portal::ScreenCastOptions options;
    options.source = portal::ScreenCastSource::window;
    const bool recording = purpose == PickPurpose::recording;
    // A screenshot shows no pointer, as on the overlays; a recording does, as on X11.
    options.cursorPreference = recording ? std::vector{portal::ScreenCastCursor::embedded}
                                         : std::vector{portal::ScreenCastCursor::hidden};
    auto session = portal::ScreenCastSession::open(client, *abilities, options);
    if (!session) {
        // A cancelled pick comes back from open() as an error too; isCancel() tells it from a real
        // failure, so the caller gets a status of its own for it.
        const bool cancelled = portal::ScreenCastSession::isCancel(session.error(), options);
        return WindowPickOutcome::ended(cancelled ? Status::cancelled : Status::failed, session.error().message);
    }
    const portal::ScreenCastStream stream = session.value()->streams().front();
    // A recording's window may change size: any size is taken.
    auto video = pipewire::PipeWireStream::connect(session.value()->takePipeWireRemote(), stream.nodeId,
                                                   recording ? QSize() : stream.size);
    if (!video)
        return WindowPickOutcome::ended(Status::failed, video.error().message);
    auto frame = video.value()->firstFrame(kFirstFrameTimeout);
    // The recording path returns before the stop and close below, which would end the stream the
    // recording is to take over. Without a frame it falls through to them, so nothing is kept for
    // a failed pick.
    if (recording && frame) {
        // QImage shares its pixels until one copy is written to, so the same picture cheaply
        // serves both the cast's firstFrame and the returned outcome.
        QImage picture = frame->image;
        WindowCast cast;
        // From here the cast holds the session and the stream; neither local may be used again on
        // this path.
        cast.session = std::move(session).value();
        cast.stream = std::move(video).value();
        cast.firstFrame = picture;
        const uint32_t id = casts_.keep(std::move(cast));
        qCInfo(lcPick, "Window picked for a recording in the desktop's chooser: %dx%d, kept as window %u",
               picture.width(), picture.height(), id);
        return WindowPickOutcome::picked(std::move(picture), id);
    }
    // A screenshot needs nothing more from the desktop.
    video.value()->stop();
    session.value()->close();
    // Tested only after the stop and close, so that the session ends on failure as well.
    if (!frame)
        return WindowPickOutcome::ended(Status::failed, frame.error().message);
    // The frame's own size wins over the announced one: a difference is logged and the picture
    // returned as it came. An empty announced size is not compared.
    if (!stream.size.isEmpty() && frame->image.size() != stream.size)
        qCInfo(lcPick, "The picked window's stream is %dx%d, announced %dx%d", frame->image.width(),
               frame->image.height(), stream.size.width(), stream.size.height());
    return WindowPickOutcome::picked(std::move(frame->image));
}

}  // namespace kestrum::platform::wayland
