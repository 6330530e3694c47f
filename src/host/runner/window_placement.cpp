/*
 * Tries the choices in a fixed order: without monitors the preferred size goes at the origin below
 * the title bar, a remembered rectangle that still fits comes back unchanged, and otherwise a new
 * one is sized and centred.
 */
#include "host/runner/window_placement.h"

#include <algorithm>

namespace kestrum::host {

QRect mainWindowPlacement(const std::optional<QRect>& remembered, const QList<QRect>& monitors, int primary,
                          const std::optional<QPoint>& pointer, QSize preferred, QSize minimum, int titleBar)
{
    if (monitors.isEmpty())
        return QRect(QPoint(0, titleBar), preferred);
    if (remembered && remembered->isValid() && remembered->width() >= minimum.width() &&
        remembered->height() >= minimum.height()) {
        // Growing the top upwards tests the frame too: a client area at y = 10 with a title bar of
        // 30 is checked from y = -20, so it fails on a monitor starting at 0.
        const QRect withTitle = remembered->adjusted(0, -titleBar, 0, 0);
        for (const QRect& monitor : monitors) {
            if (monitor.contains(withTitle))
                return *remembered;
        }
    }
    QRect monitor = monitors.value(std::clamp(primary, 0, int(monitors.size()) - 1));
    if (pointer) {
        for (const QRect& m : monitors) {
            if (m.contains(*pointer)) {
                monitor = m;
                break;
            }
        }
    }
    const QRect usable = monitor.adjusted(0, titleBar, 0, 0);
    // The minimum is applied last and so wins: with preferred 1200 and minimum 800, a usable width
    // of 1000 gives 1000, but 600 gives 800.
    const QSize size(std::max(minimum.width(), std::min(preferred.width(), usable.width())),
                     std::max(minimum.height(), std::min(preferred.height(), usable.height())));
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(usable.center());
    // A monitor smaller than the minimum: keep the top-left corner (and the title bar) on it.
    placed.moveLeft(std::max(placed.left(), usable.left()));
    placed.moveTop(std::max(placed.top(), usable.top()));
    return placed;
}

}  // namespace kestrum::host
