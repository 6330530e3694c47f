#include "channel/messenger.h"
#include "host/runner/app_delegate.h"
#include "platform/capture_availability.h"

#include <QApplication>
#include <QGuiApplication>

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
    return QApplication::exec();
}
