#include "platform/wayland/grabber_choice.h"

#include "platform/wayland/portal/portal_screenshot_grabber.h"
#include "platform/wayland/screencopy_grabber.h"

namespace kestrum::platform::wayland {

namespace {

GrabberChoice screencopyGrabber(const std::shared_ptr<WaylandConnection>& connection, QString reason)
{
    return {std::make_unique<ScreencopyGrabber>(connection), std::move(reason)};
}

GrabberChoice screenshotPortal(std::function<ScreenList()> currentScreens, const QString& why)
{
    auto opened = portal::openPortalScreenshotGrabber(std::move(currentScreens));
    if (!opened)
        return {nullptr, QStringLiteral("%1, and %2").arg(why, opened.error().message)};
    return {std::move(opened.value()), why};
}

}  // namespace

GrabberChoice chooseGrabber(const QProcessEnvironment& env, const std::shared_ptr<WaylandConnection>& connection,
                            std::function<ScreenList()> currentScreens)
{
    const QString forced = env.value(QStringLiteral("KESTRUM_WAYLAND_CAPTURE"));
    if (!forced.isEmpty()) {
        if (forced == QLatin1String("none"))
            return {nullptr, QStringLiteral("KESTRUM_WAYLAND_CAPTURE=none turns screen capture off")};
        if (forced == QLatin1String("portal"))
            return screenshotPortal(std::move(currentScreens), QStringLiteral("forced by KESTRUM_WAYLAND_CAPTURE=portal"));
        if (forced == QLatin1String("screencopy")) {
            if (!connection->offersScreencopy())
                return {nullptr, QStringLiteral("KESTRUM_WAYLAND_CAPTURE=screencopy, but the compositor does not offer "
                                                "the screencopy protocol")};
            return screencopyGrabber(connection, QStringLiteral("forced by KESTRUM_WAYLAND_CAPTURE=screencopy"));
        }
        return {nullptr, QStringLiteral("KESTRUM_WAYLAND_CAPTURE must be screencopy, portal or none, not '%1'")
                             .arg(forced)};
    }
    if (connection->offersScreencopy())
        return screencopyGrabber(connection, QStringLiteral("the compositor offers the screencopy protocol"));
    return screenshotPortal(std::move(currentScreens),
                  connection->ok() ? QStringLiteral("the compositor does not offer the screencopy protocol")
                                   : connection->error().message);
}

}  // namespace kestrum::platform::wayland
