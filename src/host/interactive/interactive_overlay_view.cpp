#include "host/interactive/interactive_overlay_view.h"

#include "host/interactive/coordinate_converter.h"
#include "host/interactive/highlight_frame_view.h"
#include "host/interactive/interactive_overlay_window.h"
#include "host/interactive/selection_event_handler.h"

#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace kestrum::host {

InteractiveOverlayView::InteractiveOverlayView(SelectionController* selector, const SelectionScreen& screen)
    : selector_(selector), associatedScreen_(screen)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

InteractiveOverlayWindow* InteractiveOverlayView::overlayWindow() const
{
    return qobject_cast<InteractiveOverlayWindow*>(window());
}

void InteractiveOverlayView::showHighlight(const QRectF& frame)
{
    removeHighlight();
    auto* view = new HighlightFrameView(HighlightFrameView::kWindowStyle, this);
    view->setGeometry(CoordinateConverter::flip(frame, height()).toRect());
    view->show();
    highlightView_ = view;
}

void InteractiveOverlayView::removeHighlight()
{
    if (highlightView_) {
        highlightView_->hide();
        highlightView_->deleteLater();
    }
    highlightView_.clear();
}

std::optional<QRectF> InteractiveOverlayView::highlightFrame() const
{
    if (!highlightView_)
        return std::nullopt;
    return CoordinateConverter::flip(QRectF(highlightView_->geometry()), height());
}

void InteractiveOverlayView::highlightUnderPointer(std::optional<QPointF> local)
{
    InteractiveOverlayWindow* window = overlayWindow();
    if (!associatedScreen_ || !selector_ || !window)
        return;
    // Without an event position, where the pointer is now (it may have left this overlay).
    const QPointF point = window->globalPoint(local ? mapTo(window, *local) : QPointF(window->mapFromGlobal(QCursor::pos())));
    SelectionEventHandler* handler = selector_->eventHandler();
    switch (handler->selectionMode()) {
    case SelectionMode::window:
        handler->highlightWindowAt(point);
        break;
    case SelectionMode::display:
        handler->highlightDisplayAt(point);
        break;
    case SelectionMode::area:
        break;
    }
}

void InteractiveOverlayView::mouseMoveEvent(QMouseEvent* event)
{
    highlightUnderPointer(event->position());
}

void InteractiveOverlayView::enterEvent(QEnterEvent*)
{
    // A pointer that jumps in brings no move with it.
    highlightUnderPointer(std::nullopt);
}

void InteractiveOverlayView::leaveEvent(QEvent*)
{
    // Window overlays cover only the candidates: off them no overlay hears the
    // pointer move, so the hit is looked up where the pointer went (on no
    // window the highlight goes; on another, that one is shown).
    highlightUnderPointer(std::nullopt);
}

void InteractiveOverlayView::mousePressEvent(QMouseEvent* event)
{
    InteractiveOverlayWindow* window = overlayWindow();
    if (!associatedScreen_ || !selector_ || !window)
        return;
    const QPointF global = window->globalPoint(mapTo(window, event->position()));
    selector_->handleMouseClicked(CoordinateConverter::globalToScreenLocal(global, associatedScreen_->frame),
                                  *associatedScreen_);
}

void InteractiveOverlayView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (selector_)
        selector_->cancel();
}

}  // namespace kestrum::host
