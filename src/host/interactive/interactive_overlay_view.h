#pragma once

#include "host/interactive/highlight_frame_view.h"
#include "host/interactive/highlight_manager.h"
#include "host/interactive/selection_controller.h"
#include "host/interactive/selection_screen.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace kestrum::host {

class InteractiveOverlayWindow;

// The view of a window-mode overlay (one per candidate window): follows the
// pointer to highlight the window under it, and reports clicks.
class InteractiveOverlayView : public QWidget, public WindowHighlightTarget {
    Q_OBJECT
public:
    InteractiveOverlayView(SelectionController* selector, const SelectionScreen& screen);

    // frame: bottom-up view coordinates of the overlay.
    void showHighlight(const QRectF& frame) override;
    void removeHighlight() override;
    HighlightFrameView* highlightView() const { return highlightView_; }
    // Frame of the current highlight in bottom-up view coordinates.
    std::optional<QRectF> highlightFrame() const;

    const std::optional<SelectionScreen>& associatedScreen() const override { return associatedScreen_; }
    void forgetScreen() { associatedScreen_.reset(); }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Highlights what lies under a point of this view, or under the pointer.
    void highlightUnderPointer(std::optional<QPointF> local);
    InteractiveOverlayWindow* overlayWindow() const;

    QPointer<SelectionController> selector_;
    std::optional<SelectionScreen> associatedScreen_;
    QPointer<HighlightFrameView> highlightView_;
};

}  // namespace kestrum::host
