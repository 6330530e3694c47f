#pragma once

#include "host/interactive/selection_models.h"
#include "host/interactive/draggable_resizable_view.h"
#include "host/interactive/selection_controller.h"
#include "host/interactive/selection_screen.h"
#include "host/interactive/toolbar_button.h"

#include <QPointer>
#include <QLabel>
#include <QWidget>

#include <optional>

namespace kestrum::host {

// The view of an area-mode overlay (one per display): the user drags out a
// rectangle, adjusts it, and ends with the tool bar (save, cancel, confirm) or
// Escape. Its geometry is kept bottom-up (see area_geometry.h) and flipped
// into Qt's top-down coordinates at the widget edges.
class AreaSelectorView : public QWidget {
    Q_OBJECT
public:
    AreaSelectorView(SelectionController* selector, const SelectionScreen& screen, CaptureMode captureMode);

    // Ends drawing and removes the rubber band, the movable rectangle and the tool bar.
    void clearAllSelections();
    // Places (or creates) the tool bar for a bottom-up rectangle.
    void updateToolbarPositions(const QRectF& rect);

    CaptureMode captureMode() const { return captureMode_; }
    const std::optional<SelectionScreen>& associatedScreen() const { return associatedScreen_; }
    bool isSelecting() const { return isSelecting_; }
    QRectF selectionRect() const { return selectionRect_; }
    QRectF finalSelectionRect() const { return finalSelectionRect_; }
    QWidget* selectionView() const { return selectionView_; }
    DraggableResizableView* draggableSelectionView() const { return draggableSelectionView_; }
    QWidget* toolbar() const { return toolbar_; }
    // The size in pixels next to the pointer while the rectangle is drawn,
    // moved or resized; shown by the overlay the pointer is over.
    QLabel* sizeLabel() const { return sizeLabel_; }
    void showSizeAt(const QString& text, const QPointF& pointer);
    void hideSize();
    ToolbarButton* saveButton() const { return saveButton_; }
    ToolbarButton* cancelButton() const { return cancelButton_; }
    ToolbarButton* confirmButton() const { return confirmButton_; }
    // The tool bar's frame, bottom-up.
    std::optional<QRectF> toolbarFrame() const;

public slots:
    void saveButtonClicked();
    void cancelButtonClicked();
    void confirmButtonClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointF bottomUp(const QPointF& topDown) const;
    void setChildFrame(QWidget* child, const QRectF& bottomUpFrame) const;
    void removeSelectionViews();
    void removeToolbar();
    void createDraggableSelection();
    void endPick(bool saveAs);
    // Tells the size of a bottom-up rectangle next to the pointer (Qt's global
    // coordinates), on whichever display that is.
    void reportSize(const QRectF& rect, const QPointF& globalPointer);
    void endSizeReport();
    // Leaves a bottom-up rectangle undimmed (an empty one: none).
    void spotlight(const QRectF& rect);
    void cancelSelection();

    QPointer<SelectionController> selector_;
    std::optional<SelectionScreen> associatedScreen_;
    CaptureMode captureMode_;
    std::optional<QPointF> selectionStart_;
    std::optional<QPointF> selectionEnd_;
    QRectF selectionRect_;
    QPointer<QWidget> selectionView_;
    QPointer<DraggableResizableView> draggableSelectionView_;
    QPointer<QWidget> toolbar_;
    QPointer<ToolbarButton> saveButton_;
    QPointer<ToolbarButton> cancelButton_;
    QPointer<ToolbarButton> confirmButton_;
    QLabel* sizeLabel_;
    QPointF lastGlobalPointer_;
    bool isSelecting_ = false;
    QRectF finalSelectionRect_;
};

}  // namespace kestrum::host
