#include "host/utils/permissions_screen_access.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace kestrum::host {

bool preflightScreenCaptureAccess()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window 0 is the root window: one pixel of it is enough to know.
    return screen && !screen->grabWindow(0, 0, 0, 1, 1).isNull();
}

void requestScreenCaptureAccess()
{
    qInfo("Screen recording access: nothing to request on X11");
}

}  // namespace kestrum::host
