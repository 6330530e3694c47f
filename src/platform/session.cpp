/*
 * Picks the display system from environment variables and remembers the pick for the whole
 * process. chooseBackend reads only the environment it is given and stores nothing;
 * setSessionBackend has to be called with the result before sessionBackend can return it. Until
 * then sessionBackend answers from Qt's platform name.
 */
#include "platform/session.h"

#include <QGuiApplication>

#include <atomic>

namespace kestrum::platform {

namespace {

// -1 means nothing is recorded yet; the Backend values start at 0, so sessionBackend can test for
// >= 0.
std::atomic<int> recordedBackend{-1};

const QString kXWaylandWarning =
    QStringLiteral("running through XWayland: captures see only the windows of other X11 programs");

}  // namespace

QString backendName(Backend backend)
{
    return backend == Backend::Wayland ? QStringLiteral("wayland") : QStringLiteral("x11");
}

BackendChoice chooseBackend(const QProcessEnvironment& env)
{
    const QString wayland = env.value(QStringLiteral("WAYLAND_DISPLAY"));
    const QString x11 = env.value(QStringLiteral("DISPLAY"));
    BackendChoice choice;
    // Used only before a backend is assigned, so a failed choice leaves backend empty.
    const auto fail = [&](QString message, int exitCode) {
        choice.error = std::move(message);
        choice.exitCode = exitCode;
        return choice;
    };

    // A variable that is set but empty still counts as forcing, and ends in the error with exit
    // code 2. The match is exact, so "X11" is rejected too.
    if (env.contains(QStringLiteral("KESTRUM_PLATFORM"))) {
        const QString forced = env.value(QStringLiteral("KESTRUM_PLATFORM"));
        if (forced == QLatin1String("wayland")) {
            // A forced backend without its display stops with an error and does not fall back to
            // the other one.
            if (wayland.isEmpty())
                return fail(QStringLiteral("KESTRUM_PLATFORM=wayland, but WAYLAND_DISPLAY is not set."), 1);
            choice.backend = Backend::Wayland;
            choice.reason = QStringLiteral("forced by KESTRUM_PLATFORM=wayland");
            return choice;
        }
        if (forced == QLatin1String("x11")) {
            if (x11.isEmpty())
                return fail(QStringLiteral("KESTRUM_PLATFORM=x11, but DISPLAY is not set."), 1);
            choice.backend = Backend::X11;
            choice.reason = QStringLiteral("forced by KESTRUM_PLATFORM=x11");
            if (!wayland.isEmpty())
                choice.warning = kXWaylandWarning;
            return choice;
        }
        return fail(QStringLiteral("KESTRUM_PLATFORM must be x11 or wayland, not '%1'").arg(forced), 2);
    }
    if (!wayland.isEmpty()) {
        // Never XWayland on its own accord: it would see only X11 windows.
        choice.backend = Backend::Wayland;
        choice.reason = QStringLiteral("WAYLAND_DISPLAY=%1 is set").arg(wayland);
        return choice;
    }
    if (!x11.isEmpty()) {
        choice.backend = Backend::X11;
        choice.reason = QStringLiteral("DISPLAY=%1 is set, WAYLAND_DISPLAY is not").arg(x11);
        return choice;
    }
    return fail(QStringLiteral("no display: neither WAYLAND_DISPLAY nor DISPLAY is set. Start Kestrum inside a "
                               "graphical session."),
                1);
}

void setSessionBackend(Backend backend)
{
    recordedBackend = int(backend);
}

Backend sessionBackend()
{
    const int recorded = recordedBackend.load();
    if (recorded >= 0)
        return Backend(recorded);
    // Any other platform name, such as "offscreen", counts as X11.
    return QGuiApplication::platformName() == QLatin1String("wayland") ? Backend::Wayland : Backend::X11;
}

}  // namespace kestrum::platform
