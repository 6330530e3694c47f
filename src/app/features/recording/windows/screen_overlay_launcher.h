#pragma once

#include "features/recording/models/screen_info.h"

#include <QList>
#include <QString>

#include <cstdint>

class QScreen;

namespace kestrum::app {

// A screen as an overlay window's arguments describe it: position relative to
// the primary screen's top-left corner, size in points.
ScreenInfo screenInfoOf(const QScreen* screen);

// Opens an overlay window over the screen called screenName, or over every
// screen when it is empty, for trying the windows by hand. The main window
// logs the screen clicked and closes them all. Answers the windows' identifiers.
QList<int64_t> openScreenOverlayWindows(const QString& screenName);

}  // namespace kestrum::app
