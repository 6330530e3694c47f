#include "app/features/recording/windows/screen_overlay_launcher.h"
#include "channel/messenger.h"
#include "host/runner/app_delegate.h"
#include "platform/capture_availability.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Kestrum captures the X11 screen; without a display there is nothing to do.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fprintf(stderr, "kestrum: no X display: DISPLAY is not set. Start Kestrum inside an X11 session.\n");
            return EXIT_FAILURE;
        }
        if (!kestrum::platform::x11DisplayReachable()) {
            std::fprintf(stderr, "kestrum: cannot connect to the X display %s.\n", qgetenv("DISPLAY").constData());
            return EXIT_FAILURE;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrum"));
    QApplication::setOrganizationName(QStringLiteral("Kestrum"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRUM_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrum"));

    kestrum::host::AppDelegate delegate(kestrum::channel::Messenger::instance());
    delegate.launch();

    // --screen-overlay[=NAME]: the per-screen overlay windows, over every screen
    // or over the one called NAME, for trying them by hand.
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        if (argument == QLatin1String("--screen-overlay") || argument.startsWith(QLatin1String("--screen-overlay="))) {
            const QString name = argument.section(QLatin1Char('='), 1);
            QTimer::singleShot(0, &app, [name] { kestrum::app::openScreenOverlayWindows(name); });
        }
    }
    return QApplication::exec();
}
