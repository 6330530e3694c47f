/*
 * Finds and handles a kestrum main window from outside its process. waitShown() has to succeed
 * first, because it sets the id_ that the other methods pass to the X11 helpers.
 */
#include "support/rig/main_window.h"

#include "support/qt_wait.h"
#include "support/rig/x11_rig.h"

namespace kestrum::test::rig {

QList<uint32_t> mainWindows()
{
    return visibleWindows("^Kestrum$");
}

bool MainWindow::waitShown()
{
    return waitUntil(
        [this] {
            // Looked up anew at each poll, so a window that vanished is not kept. With several,
            // the first one listed is taken.
            const QList<uint32_t> ids = mainWindows();
            id_ = ids.isEmpty() ? 0 : ids.first();
            return id_ != 0 && isManaged(id_) && geometry().width() > 0;
        },
        kTimeoutMs);
}

bool MainWindow::moveTo(QPoint at)
{
    run("xdotool", {"windowmove", QString::number(id_), QString::number(at.x()), QString::number(at.y())});
    // The window manager's frame puts the client area a little off the point.
    return waitUntil([&] { return (geometry().topLeft() - at).manhattanLength() < 80; }, kTimeoutMs);
}

bool MainWindow::waitSettled() const
{
    QImage last = grab();
    return waitUntil(
        [&] {
            const QImage now = grab();
            // A failed grab is a null image, and two of those would compare equal.
            const bool still = !now.isNull() && now == last;
            last = now;
            return still;
        },
        kTimeoutMs);
}

QRect MainWindow::geometry() const
{
    return windowGeometry(id_);
}

QImage MainWindow::grab() const
{
    return grabWindow(id_);
}

void MainWindow::clickAt(QPoint local) const
{
    click(geometry().topLeft() + local);
}

void MainWindow::close() const
{
    closeWindow(id_);
}

}  // namespace kestrum::test::rig
