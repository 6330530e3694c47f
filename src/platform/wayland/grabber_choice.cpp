/*
 * Picks the grabber that reads the outputs and words the reason that goes with it. A non-empty
 * KESTRUM_WAYLAND_CAPTURE is settled first and never falls through to the automatic choice, which
 * prefers screencopy to the portal. Failure is an ordinary return value here: a null grabber whose
 * reason says what went wrong.
 */
#include "platform/wayland/grabber_choice.h"

#include "platform/wayland/portal/portal_screenshot_grabber.h"
#include "platform/wayland/screencopy_grabber.h"

namespace kestrum::platform::wayland {

namespace {

GrabberChoice screencopy(const std::shared_ptr<WaylandConnection>& connection, QString reason)
{
    return {std::make_unique<ScreencopyGrabber>(connection), std::move(reason)};
}

// The desktop's Screenshot portal, where it offers what Kestrum needs.
GrabberChoice throughPortal(const std::function<ScreenList()>& currentScreens, const QString& why)
{
    auto opened = portal::openPortalScreenshotGrabber(currentScreens);
    // The reason then joins both halves, as in "the compositor does not offer the screencopy
    // protocol, but" followed by the portal's own error.
    if (!opened)
        return {nullptr, QStringLiteral("%1, but %2").arg(why, opened.error().message)};
    return {std::move(opened.value()), why};
}

}  // namespace

GrabberChoice chooseGrabber(const QProcessEnvironment& env, const std::shared_ptr<WaylandConnection>& connection,
                            const std::function<ScreenList()>& currentScreens)
{
    const QString forced = env.value(QStringLiteral("KESTRUM_WAYLAND_CAPTURE"));
    // An empty value counts as unset, as value() returns an empty string for an absent variable.
    if (!forced.isEmpty()) {
        if (forced == QLatin1String("none"))
            return {nullptr, QStringLiteral("KESTRUM_WAYLAND_CAPTURE=none turns screen capture off")};
        if (forced == QLatin1String("portal"))
            return throughPortal(currentScreens, QStringLiteral("forced by KESTRUM_WAYLAND_CAPTURE=portal"));
        if (forced == QLatin1String("screencopy")) {
            if (!connection->offersScreencopy())
                return {nullptr, QStringLiteral("KESTRUM_WAYLAND_CAPTURE=screencopy, but the compositor does not offer "
                                                "the screencopy protocol")};
            return screencopy(connection, QStringLiteral("forced by KESTRUM_WAYLAND_CAPTURE=screencopy"));
        }
        // The comparisons are case-sensitive, so "Portal" ends here with an error instead of
        // quietly getting the automatic choice.
        return {nullptr, QStringLiteral("KESTRUM_WAYLAND_CAPTURE must be screencopy, portal or none, not '%1'")
                             .arg(forced)};
    }
    // Reached only when nothing is forced: a forced portal does not touch the connection, so it
    // can be chosen even when the connection failed.
    if (!connection->ok())
        return {nullptr, connection->error().message};
    if (connection->offersScreencopy())
        return screencopy(connection, QStringLiteral("the compositor offers the screencopy protocol"));
    return throughPortal(currentScreens, QStringLiteral("the compositor does not offer the screencopy protocol"));
}

}  // namespace kestrum::platform::wayland
