#include "platform/wayland/grabber_choice.h"

#include "platform/wayland/screencopy_grabber.h"

namespace kestrum::platform::wayland {

namespace {

GrabberChoice screencopy(const std::shared_ptr<WaylandConnection>& connection, QString reason)
{
    return {std::make_unique<ScreencopyGrabber>(connection), std::move(reason)};
}

// The desktop's Screenshot portal: its grabber is not part of this build yet.
GrabberChoice portal(QString why)
{
    return {nullptr, QStringLiteral("%1, but the Screenshot portal path is not built yet").arg(why)};
}

}  // namespace

GrabberChoice chooseGrabber(const QProcessEnvironment& env, const std::shared_ptr<WaylandConnection>& connection)
{
    const QString forced = env.value(QStringLiteral("KESTRUM_WAYLAND_CAPTURE"));
    if (!forced.isEmpty()) {
        if (forced == QLatin1String("none"))
            return {nullptr, QStringLiteral("KESTRUM_WAYLAND_CAPTURE=none turns screen capture off")};
        if (forced == QLatin1String("portal"))
            return portal(QStringLiteral("KESTRUM_WAYLAND_CAPTURE=portal asks for the Screenshot portal"));
        if (forced == QLatin1String("screencopy")) {
            if (!connection->offersScreencopy())
                return {nullptr, QStringLiteral("KESTRUM_WAYLAND_CAPTURE=screencopy, but the compositor does not offer "
                                                "the screencopy protocol")};
            return screencopy(connection, QStringLiteral("forced by KESTRUM_WAYLAND_CAPTURE=screencopy"));
        }
        return {nullptr, QStringLiteral("KESTRUM_WAYLAND_CAPTURE must be screencopy, portal or none, not '%1'")
                             .arg(forced)};
    }
    if (!connection->ok())
        return {nullptr, connection->error().message};
    if (connection->offersScreencopy())
        return screencopy(connection, QStringLiteral("the compositor offers the screencopy protocol"));
    return portal(QStringLiteral("the compositor does not offer the screencopy protocol"));
}

}  // namespace kestrum::platform::wayland
