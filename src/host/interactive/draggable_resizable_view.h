#pragma once

#include "host/interactive/area_geometry.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>

namespace kestrum::host {

// The finished area: a dashed frame with eight handles that moves (clamped to
// the display) and resizes (not clamped, never below 50 points). It reacts 10
// points beyond its frame, so the widget is that much larger than the frame.
// Frames are bottom-up in the parent's coordinates.
class DraggableResizableView : public QWidget {
    Q_OBJECT
public:
    using ResizeHandle = area::ResizeHandle;

    DraggableResizableView(const QRectF& frame, QWidget* parent);

    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame);
    // The frame widened by the tracking margin: where the view takes the pointer.
    QRectF trackingFrame() const;

    std::function<void(const QRectF&)> onFrameChanged;
    // Called when a move or resize ends.
    std::function<void()> onGestureEnded;

    // The handle at a point of the frame's own bounds (bottom-up).
    ResizeHandle getResizeHandle(const QPointF& local) const;
    ResizeHandle highlightedHandle() const { return highlightedHandle_; }
    ResizeHandle currentHandle() const { return currentHandle_; }
    bool isDragging() const { return isDragging_; }
    bool isResizing() const { return isResizing_; }

    // The gesture, with pointer positions bottom-up in the parent.
    void beginGesture(const QPointF& parentPoint);
    void dragStep(const QPointF& parentPoint);
    void endGesture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointF parentPoint(const QMouseEvent* event) const;
    void syncGeometry();
    void setHighlightedHandle(ResizeHandle handle);

    QRectF frame_;
    bool isDragging_ = false;
    bool isResizing_ = false;
    ResizeHandle currentHandle_ = ResizeHandle::none;
    ResizeHandle highlightedHandle_ = ResizeHandle::none;
    QPointF lastMouseLocation_;
};

}  // namespace kestrum::host
