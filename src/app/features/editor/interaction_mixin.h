#pragma once

#include "features/editor/annotation_viewport.h"
#include "features/editor/drawing_element.h"
#include "features/editor/resize_handle.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace kestrum::app {

class AnnotationDocument;

// Turns pointer input on the editor's surface into annotations: a drag on free
// image area draws a new element with the document's tool, a click selects
// the topmost element under the pointer, a drag on a selected shape's handle
// resizes it and a drag on an element's border moves it. Positions are
// absolute (logical pixels of the view, whose image bounds the viewport
// tells); the document's elements are relative to the image. No widgets: the
// view feeds in the gestures and shows the cursor chosen here.
class InteractionMixin {
public:
    // Two taps closer than this in time and space make a double click.
    static constexpr qint64 doubleClickInterval = 500;
    static constexpr double doubleClickDistance = 50;
    // A freehand stroke gains a point only beyond this distance from its last one.
    static constexpr double minimumDrawStep = 2;

    InteractionMixin(AnnotationDocument& document, const AnnotationViewport& viewport);
    InteractionMixin(const InteractionMixin&) = delete;
    InteractionMixin& operator=(const InteractionMixin&) = delete;

    // Replaces the clock that tells double clicks apart (milliseconds of a
    // monotonic clock).
    void setClock(std::function<qint64()> now);

    // The cursor for what lies under the pointer; true when it changed.
    bool onHover(QPointF position, const DrawingElementList& absoluteElements);
    void onTapDown(QPointF position);
    // Selects the topmost element under the latest tap, or clears the selection.
    void onTap();
    // Decides, once per drag, between resizing, moving and drawing.
    void onPanStart(QPointF position, const DrawingElementList& absoluteElements);
    void onPanUpdate(QPointF position, const DrawingElementList& absoluteElements);
    // Records a move or resize that changed the selected element.
    void onPanEnd();

    // Whether the tap now completing is the second of a double click; the
    // tap is remembered as the previous one either way.
    bool registerTap();

    // Removes the selected element as an undoable command; false when none is selected.
    bool deleteSelectedElement();
    // Clears the selection; false when nothing was selected.
    bool deselect();
    // Drops a selection or drag that no longer points into the list (after
    // undo, redo or clearing).
    void forgetStaleState();
    // Everything back to idle, as for a new image.
    void reset();

    // The element being drawn by the current drag, relative (the document's).
    const std::optional<DrawingElement>& currentElement() const;
    // The document's selection.
    std::optional<qsizetype> selectedElementIndex() const;
    std::optional<ResizeHandle> activeResizeHandle() const { return _activeResizeHandle; }
    std::optional<QPointF> tapDownPosition() const { return _tapDownPosition; }
    Qt::CursorShape currentCursor() const { return _currentCursor; }

    // The cursor that shows over a handle, over an element's border, or over nothing.
    static Qt::CursorShape cursorForHandle(ResizeHandle handle);
    static Qt::CursorShape cursorAt(QPointF position, const DrawingElementList& absoluteElements);

    void _createNewElement(QPointF position);
    void _moveSelectedElement(QPointF position);
    void _resizeSelectedElement(QPointF position, const DrawingElementList& absoluteElements);
    void _updateCurrentDrawing(QPointF position);

private:
    void select(std::optional<qsizetype> index, std::optional<ResizeHandle> handle);
    std::optional<QRectF> bounds() const;

    AnnotationDocument& document_;
    const AnnotationViewport& viewport_;
    std::function<qint64()> now_;
    std::optional<ResizeHandle> _activeResizeHandle;
    std::optional<DrawingElement> _dragStartElement;
    std::optional<QPointF> _lastPanPosition;
    // Where the current move began.
    std::optional<QPointF> _panOrigin;
    std::optional<QPointF> _tapDownPosition;
    std::optional<qint64> _lastTapTime;
    std::optional<QPointF> _lastTapPosition;
    Qt::CursorShape _currentCursor = Qt::ArrowCursor;
};

}  // namespace kestrum::app
