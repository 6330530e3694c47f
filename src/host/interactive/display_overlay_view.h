#pragma once

#include "host/interactive/highlight_frame_view.h"
#include "host/interactive/highlight_manager.h"
#include "host/interactive/selection_controller.h"
#include "host/interactive/selection_screen.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace kestrum::host {

// The view of a display-mode overlay (one per screen): highlighted while the
// pointer is on its screen; a click picks the screen.
class DisplayOverlayView : public QWidget, public DisplayHighlightTarget {
    Q_OBJECT
public:
    DisplayOverlayView(SelectionController* selector, const SelectionScreen& screen);

    void showHighlight() override;
    void removeHighlight() override;
    HighlightFrameView* highlightView() const { return highlightView_; }

    const std::optional<SelectionScreen>& associatedScreen() const override { return associatedScreen_; }
    void forgetScreen() { associatedScreen_.reset(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<SelectionController> selector_;
    std::optional<SelectionScreen> associatedScreen_;
    QPointer<HighlightFrameView> highlightView_;
};

}  // namespace kestrum::host
