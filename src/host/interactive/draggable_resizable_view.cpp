/*
 * Lets the user move or resize a framed rectangle with the pointer. Mouse events are mapped to
 * bottom-up parent coordinates and passed to the gesture methods: beginGesture() picks a resize or
 * a move from the handle under the pointer, dragStep() applies the movement since the last step,
 * and endGesture() resets the state. A new frame goes through setFrame(), which places the widget
 * and repaints it. frame_ stays bottom-up; it is flipped to Qt's top-down coordinates for
 * placement and painting.
 */
#include "host/interactive/draggable_resizable_view.h"

#include "host/interactive/coordinate_converter.h"
#include "host/interactive/selection_style.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace kestrum::host {

namespace {

// Grows the rectangle outward to whole pixels so that no part of the tracking area is cut off.
// QRect's two-point constructor counts the bottom-right pixel as inside, hence the - 1: a left of
// 10.4 and a right of 20.2 become 10 and 21, stored as pixels 10 to 20, width 11.
QRect roundedRect(const QRectF& r)
{
    const int left = int(std::floor(r.left()));
    const int top = int(std::floor(r.top()));
    const int right = int(std::ceil(r.right()));
    const int bottom = int(std::ceil(r.bottom()));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace

DraggableResizableView::DraggableResizableView(const QRectF& frame, QWidget* parent) : QWidget(parent), frame_(frame)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::SizeAllCursor);
    syncGeometry();
}

void DraggableResizableView::setFrame(const QRectF& frame)
{
    frame_ = frame;
    syncGeometry();
    update();
}

QRectF DraggableResizableView::trackingFrame() const
{
    const double m = area::kTrackingMargin;
    return frame_.adjusted(-m, -m, m, m);
}

void DraggableResizableView::syncGeometry()
{
    const double parentHeight = parentWidget() ? parentWidget()->height() : 0;
    setGeometry(roundedRect(CoordinateConverter::flip(trackingFrame(), parentHeight)));
}

namespace {

// Handles resize; anywhere else on (or just around) the frame moves it.
Qt::CursorShape pointerFor(area::ResizeHandle handle)
{
    return handle == area::ResizeHandle::none ? Qt::SizeAllCursor : area::cursorFor(handle);
}

}  // namespace

DraggableResizableView::ResizeHandle DraggableResizableView::getResizeHandle(const QPointF& local) const
{
    return area::resizeHandleAt(local, frame_.size());
}

// Goes through the global position because setFrame() moves this widget during a drag, which would
// shift positions measured from its own corner. Without a parent it gives (0, 0).
QPointF DraggableResizableView::parentPoint(const QMouseEvent* event) const
{
    QWidget* parent = parentWidget();
    if (!parent)
        return {};
    const QPointF topDown = parent->mapFromGlobal(event->globalPosition());
    return CoordinateConverter::flip(topDown, parent->height());
}

void DraggableResizableView::setHighlightedHandle(ResizeHandle handle)
{
    if (handle == highlightedHandle_)
        return;
    highlightedHandle_ = handle;
    update();
}

void DraggableResizableView::beginGesture(const QPointF& point)
{
    lastMouseLocation_ = point;
    // frame_ is bottom-up, so topLeft() holds its lowest y: the corner seen at the bottom left,
    // from which handles are measured.
    currentHandle_ = getResizeHandle(point - frame_.topLeft());
    if (currentHandle_ != ResizeHandle::none) {
        isResizing_ = true;
        setCursor(area::cursorFor(currentHandle_));
    } else {
        isDragging_ = true;
        setCursor(Qt::SizeAllCursor);
    }
}

void DraggableResizableView::dragStep(const QPointF& point)
{
    const QPointF delta = point - lastMouseLocation_;
    const QSizeF parentSize = parentWidget() ? QSizeF(parentWidget()->size()) : QSizeF();
    if (isDragging_) {
        setFrame(area::movedFrame(frame_, delta.x(), delta.y(), parentSize));
        if (onFrameChanged)
            onFrameChanged(frame_);
    } else if (isResizing_) {
        // An empty result leaves the frame as it was and reports no change.
        if (const auto resized = area::resizedFrame(frame_, currentHandle_, delta.x(), delta.y(), parentSize)) {
            setFrame(*resized);
            if (onFrameChanged)
                onFrameChanged(frame_);
        }
    }
    // Advances even when a step was clamped or refused, so the next delta holds new movement only.
    lastMouseLocation_ = point;
}

void DraggableResizableView::endGesture()
{
    isDragging_ = false;
    isResizing_ = false;
    currentHandle_ = ResizeHandle::none;
    setCursor(Qt::SizeAllCursor);
    if (onGestureEnded)
        onGestureEnded();
}

void DraggableResizableView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    beginGesture(parentPoint(event));
}

void DraggableResizableView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = parentPoint(event);
    // Without the left button held, a move counts as hovering even if a gesture flag is still set.
    if ((isDragging_ || isResizing_) && (event->buttons() & Qt::LeftButton)) {
        dragStep(point);
        return;
    }
    const ResizeHandle handle = getResizeHandle(point - frame_.topLeft());
    setCursor(pointerFor(handle));
    setHighlightedHandle(handle);
}

void DraggableResizableView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        endGesture();
}

void DraggableResizableView::leaveEvent(QEvent*)
{
    if (isDragging_ || isResizing_)
        return;
    setCursor(Qt::ArrowCursor);
    setHighlightedHandle(ResizeHandle::none);
}

void DraggableResizableView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double parentHeight = parentWidget() ? parentWidget()->height() : 0;
    // The frame in this widget's own (top-down) coordinates.
    const QRectF inner = CoordinateConverter::flip(frame_, parentHeight).translated(-QPointF(geometry().topLeft()));

    QPen dashed(style::systemBlue(), 2);
    dashed.setDashPattern({2.5, 2.5});  // in pen widths: 5 points on, 5 off
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawRect(inner);

    for (ResizeHandle handle : area::kHandles) {
        const QPointF c = area::handleCenter(handle, frame_.size());
        // c is measured up from the frame's lower edge while inner runs top-down, so y is
        // subtracted from inner.bottom().
        const QPointF centre(inner.left() + c.x(), inner.bottom() - c.y());
        const bool lit = handle == highlightedHandle_;
        const double half = area::kHandleClickableSize / 2;
        const double border = lit ? 2 : 1;
        p.setPen(QPen(style::systemBlue(lit ? 0.7 : 0.3), border));
        p.setBrush(style::systemBlue(lit ? 0.3 : 0.1));
        // The pen is centred on the path, so the ellipse shrinks by half the border: a lit border
        // of 2 takes 1 off the radius and the stroke adds it back, keeping the outer size at
        // kHandleClickableSize.
        const double b = border / 2;
        p.drawEllipse(QRectF(centre.x() - half + b, centre.y() - half + b, 2 * (half - b), 2 * (half - b)));
        const double dot = area::kHandleSize / 2;
        p.setPen(QPen(style::white(), 1));
        p.setBrush(style::systemBlue());
        p.drawEllipse(QRectF(centre.x() - dot + 0.5, centre.y() - dot + 0.5, 2 * dot - 1, 2 * dot - 1));
    }
}

}  // namespace kestrum::host
