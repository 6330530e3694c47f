#include "platform/wayland/wayland_window_picker.h"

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

WaylandWindowPicker::WaylandWindowPicker(const QProcessEnvironment& environment)
{
    const QString forced = environment.value(QStringLiteral("KESTRUM_WINDOW_PICK"));
    if (forced == QLatin1String("sway")) {
        screenshotKind_ = Kind::overlayList;
    } else if (forced == QLatin1String("portal")) {
        screenshotKind_ = Kind::desktopChooser;
    } else if (!forced.isEmpty()) {
        screenshotKind_ = Kind::unavailable;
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
    // Recordings still pick on the overlays: window recordings do not take
    // the desktop's window streams yet.
    if (purpose == PickPurpose::recording)
        return Kind::overlayList;
    return screenshotKind_;
}

WindowPickOutcome WaylandWindowPicker::pick(PickPurpose purpose)
{
    if (kind(purpose) == Kind::unavailable)
        return WindowPickOutcome::ended(Status::unavailable, unavailableReason_);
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
    // A screenshot shows no pointer, as on the overlays.
    options.cursorPreference = {portal::ScreenCastCursor::hidden};
    auto session = portal::ScreenCastSession::open(client, *abilities, options);
    if (!session) {
        const bool cancelled = portal::ScreenCastSession::isCancel(session.error(), options);
        return WindowPickOutcome::ended(cancelled ? Status::cancelled : Status::failed, session.error().message);
    }
    const portal::ScreenCastStream stream = session.value()->streams().front();
    auto video = pipewire::PipeWireStream::connect(session.value()->takePipeWireRemote(), stream.nodeId, stream.size);
    if (!video)
        return WindowPickOutcome::ended(Status::failed, video.error().message);
    auto frame = video.value()->firstFrame(kFirstFrameTimeout);
    // A screenshot needs nothing more from the desktop.
    video.value()->stop();
    session.value()->close();
    if (!frame)
        return WindowPickOutcome::ended(Status::failed, frame.error().message);
    if (!stream.size.isEmpty() && frame->image.size() != stream.size)
        qCInfo(lcPick, "The picked window's stream is %dx%d, announced %dx%d", frame->image.width(),
               frame->image.height(), stream.size.width(), stream.size.height());
    return WindowPickOutcome::picked(std::move(frame->image));
}

}  // namespace kestrum::platform::wayland
