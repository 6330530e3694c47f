/*
 * Settles which Qt platform plug-in the process runs on and logs the choice. applyQtPlatform works
 * through the environment, which Qt reads when the application object is constructed, so it has to
 * be called before that.
 */
#include "host/runner/qt_platform.h"

#include "platform/wayland/wayland_probe.h"
#include "platform/x11/x11_probe.h"

#include <QLoggingCategory>

namespace kestrum::host {

namespace {
Q_LOGGING_CATEGORY(lcPlatform, "kestrum.platform")
}  // namespace

bool qtRunsHeadless(const QString& qtPlatform)
{
    // Qt allows options after a colon, so only the part before the first one is compared:
    // "offscreen:x=1" gives "offscreen" and counts as headless.
    const QString plugin = qtPlatform.section(QLatin1Char(':'), 0, 0);
    return plugin == QLatin1String("offscreen") || plugin == QLatin1String("minimal");
}

QString applyQtPlatform(platform::Backend backend)
{
    const QByteArray plugin = backend == platform::Backend::Wayland ? "wayland" : "xcb";
    // The checks come before the environment is touched, so a returned error leaves
    // QT_QPA_PLATFORM as it was.
    if (backend == platform::Backend::X11 && !platform::x11::displayReachable())
        return QStringLiteral("cannot connect to the X display %1.").arg(qEnvironmentVariable("DISPLAY"));
    if (backend == platform::Backend::Wayland) {
        if (!platform::wayland::displayReachable())
            return QStringLiteral("cannot connect to the Wayland display %1.")
                .arg(qEnvironmentVariable("WAYLAND_DISPLAY"));
        if (!platform::wayland::qtPluginInstalled())
            return QStringLiteral("Qt's Wayland plugin is missing (Debian package qt6-wayland).");
    }
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    // Logged only on a real difference: an unset variable, or one that already names this plug-in,
    // passes silently.
    if (!asked.isEmpty() && asked != plugin)
        qCInfo(lcPlatform, "QT_QPA_PLATFORM=%s ignored: the %s backend runs Qt on %s", asked.constData(),
               qPrintable(platform::backendName(backend)), plugin.constData());
    qputenv("QT_QPA_PLATFORM", plugin);
    return {};
}

void logBackendChoice(const platform::BackendChoice& choice)
{
    // Without a backend there is nothing to report, and the choice's warning is not logged either.
    if (!choice.backend)
        return;
    qCInfo(lcPlatform, "Platform backend: %s (%s)", qPrintable(platform::backendName(*choice.backend)),
           qPrintable(choice.reason));
    if (!choice.warning.isEmpty())
        qCWarning(lcPlatform, "Platform backend: %s", qPrintable(choice.warning));
}

}  // namespace kestrum::host
