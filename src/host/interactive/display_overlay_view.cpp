/*
 * Lets the user pick a whole display by clicking its overlay. Pointer enter and leave go to the
 * shared highlight manager, while showHighlight and removeHighlight do the drawing on this view. A
 * click turns the screen into a selection and completes the controller with it.
 */
#include "host/interactive/display_overlay_view.h"

#include "host/interactive/highlight_frame_view.h"
#include "host/interactive/highlight_manager.h"
#include "host/interactive/selection_event_handler.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kestrum::host {

DisplayOverlayView::DisplayOverlayView(SelectionController* selector, const SelectionScreen& screen)
    : selector_(selector), associatedScreen_(screen)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

// Any earlier frame is removed first, so repeated calls leave one highlight. The new one takes the
// view's size at this moment.
void DisplayOverlayView::showHighlight()
{
    removeHighlight();
    auto* view = new HighlightFrameView(HighlightFrameView::kDisplayStyle, this);
    view->setGeometry(rect());
    view->show();
    highlightView_ = view;
}

void DisplayOverlayView::removeHighlight()
{
    if (highlightView_) {
        highlightView_->hide();
        highlightView_->deleteLater();
    }
    highlightView_.clear();
}

void DisplayOverlayView::enterEvent(QEnterEvent*)
{
    if (associatedScreen_ && selector_)
        selector_->highlightManager()->showHighlight(associatedScreen_->frame);
}

void DisplayOverlayView::leaveEvent(QEvent*)
{
    if (associatedScreen_ && selector_)
        selector_->highlightManager()->removeHighlight();
}

// Any mouse button picks the display. After forgetScreen, clicks and pointer moves do nothing.
void DisplayOverlayView::mousePressEvent(QMouseEvent*)
{
    if (!associatedScreen_ || !selector_)
        return;
    const InteractiveSelection selection = selector_->eventHandler()->handleScreenClicked(*associatedScreen_);
    selector_->complete(selection);
}

void DisplayOverlayView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Escape needs no screen, so it still cancels after forgetScreen.
    if (selector_)
        selector_->cancel();
}

}  // namespace kestrum::host
