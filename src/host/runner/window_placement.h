#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace kestrum::host {

// Where the main window opens, in Qt's global coordinates (client area).
// `monitors`: the usable area of every connected monitor; `primary`: index of
// the primary one. A remembered place is used only while it lies wholly on one
// monitor; otherwise the window is centred on the monitor under the pointer
// (the primary one when the pointer is on none), shrunk to fit it when needed
// and never below `minimum`. `titleBar` is left free above the window so that
// the window manager's frame stays on the monitor too.
QRect mainWindowPlacement(const std::optional<QRect>& remembered, const QList<QRect>& monitors, int primary,
                          const std::optional<QPoint>& pointer, QSize preferred, QSize minimum, int titleBar);

}  // namespace kestrum::host
