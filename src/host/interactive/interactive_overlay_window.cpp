#include "host/interactive/interactive_overlay_window.h"

#include "host/interactive/screen_backdrop.h"
#include "host/interactive/selection_log.h"
#include "platform/platform_factory.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace kestrum::host {

namespace {

constexpr int kGrabRetryMs = 5;
// The first attempt is immediate and 399 retries at 5 ms follow, so it gives up after about two
// seconds.
constexpr int kGrabAttempts = 400;

// Where a top-left global rectangle lies in Qt's global coordinates: relative
// to its monitor's Qt geometry, which keeps per-monitor scale factors right.
QRect qtGeometry(const QRectF& topLeftFrame, const SelectionScreen& screen)
{
    // Only the offset within the screen is carried over: with a screen at x 3840 whose Qt geometry
    // starts at 1920, a rectangle at 3940 lands at 1920 + 100 = 2020.
    QPointF origin;
    if (screen.qscreen)
        origin = QPointF(screen.qscreen->geometry().topLeft()) + (topLeftFrame.topLeft() - screen.topLeftFrame.topLeft());
    else
        origin = screen.qtOrigin + topLeftFrame.topLeft();
    return QRect(int(std::lround(origin.x())), int(std::lround(origin.y())), int(std::lround(topLeftFrame.width())),
                 int(std::lround(topLeftFrame.height())));
}

}  // namespace

InteractiveOverlayWindow::InteractiveOverlayWindow(const QRectF& frame, const QRectF& topLeftFrame,
                                                   const SelectionScreen& screen, const QString& title,
                                                   std::shared_ptr<const ScreenBackdrop> backdrop, bool translucent)
    : QWidget(nullptr, Qt::Window | platform::sharedWindowSystem().overlayFlags()),
      frame_(frame),
      topLeftFrame_(topLeftFrame),
      backdrop_(std::move(backdrop)),
      translucent_(translucent)
{
    setWindowTitle(title);
    // Overlays never keep the application running once the main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMouseTracking(true);
    // Set before winId() creates the native window, which needs to know whether it has an alpha
    // channel. The opaque attribute obliges paintEvent() to fill every pixel.
    if (translucent_)
        setAttribute(Qt::WA_TranslucentBackground);
    else
        setAttribute(Qt::WA_OpaquePaintEvent);
    if (screen.qscreen)
        setScreen(screen.qscreen);
    setGeometry(qtGeometry(topLeftFrame, screen));
    winId();  // the native window, to be marked before it is shown
    platform::sharedWindowSystem().markOwnWindow(windowHandle());

    grabRetry_.setInterval(kGrabRetryMs);
    connect(&grabRetry_, &QTimer::timeout, this, &InteractiveOverlayWindow::tryGrabKeyboard);
}

InteractiveOverlayWindow::~InteractiveOverlayWindow() = default;

void InteractiveOverlayWindow::setBackdrop(std::shared_ptr<const ScreenBackdrop> backdrop)
{
    backdrop_ = std::move(backdrop);
    update();
}

void InteractiveOverlayWindow::setTint(const QColor& tint)
{
    tint_ = tint;
    update();
}

void InteractiveOverlayWindow::setContentView(QWidget* view)
{
    // The new view must not be null or the one already held, which would be scheduled for deletion
    // here.
    if (contentView_)
        contentView_->deleteLater();
    contentView_ = view;
    view->setParent(this);
    view->setGeometry(rect());
    // setParent() hides a widget, so it has to be shown again.
    view->show();
}

QPointF InteractiveOverlayWindow::globalPoint(const QPointF& local) const
{
    // For a frame at y 100 with height 50, local y 0 gives 150, the top edge, and local y 50 gives
    // 100.
    return {frame_.x() + local.x(), frame_.y() + frame_.height() - local.y()};
}

void InteractiveOverlayWindow::orderFront(bool makeKey)
{
    // Where windows cannot be placed, the overlay covers its screen by asking
    // for full screen there (its geometry names the screen).
    if (platform::sharedWindowSystem().overlaysFullScreen())
        showFullScreen();
    else
        show();
    raise();
    if (!makeKey)
        return;
    activateWindow();
    if (contentView_) {
        contentView_->setFocus(Qt::ActiveWindowFocusReason);
        // Routes key events inside this application to the view; tryGrabKeyboard() asks the window
        // system for the rest.
        contentView_->grabKeyboard();
    }
    grabAttempts_ = 0;
    tryGrabKeyboard();
}

void InteractiveOverlayWindow::tryGrabKeyboard()
{
    if (!isVisible()) {
        grabRetry_.stop();
        return;
    }
    if (platform::sharedWindowSystem().takeKeyboard(windowHandle())) {
        grabRetry_.stop();
        keyboardGrabbed_ = true;
        emit keyboardGrabbed();
        return;
    }
    if (++grabAttempts_ >= kGrabAttempts) {
        grabRetry_.stop();
        logLine(QStringLiteral("Overlay could not take the keyboard; Escape works only while it has the focus"));
        return;
    }
    if (!grabRetry_.isActive())
        grabRetry_.start();
}

void InteractiveOverlayWindow::orderOut()
{
    grabRetry_.stop();
    if (contentView_)
        contentView_->releaseKeyboard();
    if (keyboardGrabbed_ && windowHandle())
        windowHandle()->setKeyboardGrabEnabled(false);
    keyboardGrabbed_ = false;
    hide();
}

void InteractiveOverlayWindow::setSpotlight(const QRect& area)
{
    const QRect clipped = area.intersected(rect());
    if (clipped == spotlight_)
        return;
    // Only what changes: the old and the new rectangle, with their edges.
    update(QRegion(spotlight_.adjusted(-1, -1, 1, 1)) + QRegion(clipped.adjusted(-1, -1, 1, 1)));
    if (spotlight_.isEmpty() != clipped.isEmpty())
        update();
    spotlight_ = clipped;
}

void InteractiveOverlayWindow::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // With a spotlight the rest is dimmed and the spotlight left clear.
    const QColor around = spotlight_.isEmpty() ? tint_ : spotlightDim();
    const QRegion dimmed = event->region() - QRegion(spotlight_);
    if (translucent_) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : dimmed)
            p.fillRect(r, around);
        for (const QRect& r : event->region() & QRegion(spotlight_))
            p.fillRect(r, Qt::transparent);
        return;
    }
    const QRegion covered = backdrop_ ? backdrop_->paint(p, topLeftFrame_) : QRegion();
    // Whatever lies off every screen.
    for (const QRect& r : event->region() - covered)
        p.fillRect(r, Qt::black);
    if (around.alpha() > 0)
        for (const QRect& r : dimmed)
            p.fillRect(r, around);
}

void InteractiveOverlayWindow::changeEvent(QEvent* event)
{
    // A compositor that makes the overlay full screen at the size it already
    // has still waits for a new frame before it shows it (sway keeps showing
    // whatever was full screen there, and sends it the pointer): a changed
    // window state is answered with one.
    if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::ActivationChange)
        update();
    QWidget::changeEvent(event);
}

void InteractiveOverlayWindow::resizeEvent(QResizeEvent*)
{
    if (contentView_)
        contentView_->setGeometry(rect());
}

}  // namespace kestrum::host
