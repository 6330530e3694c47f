/*
 * Describes the running X session to the selection code using Qt's screen list. The list is
 * rebuilt on every request with the primary screen first, and the content query takes its display
 * ids from such a fresh list. The backdrop capture instead works on the list its caller passes in,
 * so the images belong to the screens the caller already holds.
 */
#include "host/interactive/x11_selection_environment.h"

#include "host/interactive/coordinate_converter.h"
#include "host/interactive/screen_backdrop.h"
#include "host/interactive/x11_overlay_support.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace kestrum::host {

SelectionScreens X11SelectionEnvironment::screens() const
{
    SelectionScreens result;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return result;
    QList<QScreen*> ordered = QGuiApplication::screens();
    ordered.removeAll(primary);
    ordered.prepend(primary);
    const QPointF origin = primary->geometry().topLeft();
    const double H = primary->geometry().height();
    // Numbers follow list position, so the primary screen is 1 and the others shift when another
    // screen becomes primary.
    uint32_t number = 1;
    for (QScreen* q : ordered) {
        SelectionScreen s;
        s.displayNumber = number++;
        s.name = q->name();
        // Positions become relative to the primary screen: with the primary at (1920, 0), a screen
        // at (0, 0) gets left edge -1920.
        s.topLeftFrame = QRectF(q->geometry()).translated(-origin);
        s.frame = CoordinateConverter::enumeratedToGlobal(s.topLeftFrame, H);
        s.scaleFactor = q->devicePixelRatio();
        s.primary = q == primary;
        s.qscreen = q;
        result.append(s);
    }
    return result;
}

QCoro::Task<ContentQuery> X11SelectionEnvironment::queryContent() const
{
    ShareableContent content;
    for (const SelectionScreen& s : screens())
        content.displays.append(ShareableDisplay{s.reportedDisplayId()});
    co_return ContentQuery{content, QString()};
}

QCoro::Task<std::shared_ptr<ScreenBackdrop>> X11SelectionEnvironment::captureBackdrop(SelectionScreens screens) const
{
    auto backdrop = std::make_shared<ScreenBackdrop>();
    for (const SelectionScreen& s : screens) {
        if (!s.qscreen)
            continue;
        // Window id 0 grabs the whole screen, not a single window.
        QImage image = s.qscreen->grabWindow(0).toImage();
        backdrop->add(s, std::move(image));
    }
    co_return backdrop;
}

bool X11SelectionEnvironment::compositingActive() const
{
    return x11::compositingManagerRunning();
}

}  // namespace kestrum::host
