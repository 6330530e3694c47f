#pragma once

#include "features/editor/drawing_element.h"
#include "features/editor/resize_handle.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kestrum::app {

class DrawingCommand;

// Turns pointer input on the editor's surface into annotations: a drag on free
// image area draws a new element with the selected tool, a click selects the
// topmost element under the pointer, a drag on a selected shape's handle
// resizes it and a drag on an element's border moves it. Positions are
// absolute (logical pixels of the surface); the element list the editor holds
// is relative to the image. No widgets: the editor feeds in the gestures.
class InteractionMixin {
public:
    // What the editor provides.
    struct Host {
        // The editor's finished annotations (relative coordinates), bottom first.
        std::function<DrawingElementList&()> getElements;
        std::function<std::optional<QString>()> selectedTool;
        std::function<int()> currentStrokeWidth;
        std::function<QColor()> currentStrokeColor;
        std::function<std::optional<QRectF>()> currentImageBounds;
        // Records an undoable change (and reports it to the dashboard).
        std::function<void(std::unique_ptr<DrawingCommand>)> executeCommand;
        // The editor must paint again.
        std::function<void()> rebuild;
        // Milliseconds of a monotonic clock, for double clicks.
        std::function<qint64()> now;
    };

    // Two taps closer than this in time and space make a double click.
    static constexpr qint64 doubleClickInterval = 500;
    static constexpr double doubleClickDistance = 50;
    // A freehand stroke gains a point only beyond this distance from its last one.
    static constexpr double minimumDrawStep = 2;

    explicit InteractionMixin(Host host);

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

    // The element being drawn by the current drag, relative.
    const std::optional<DrawingElement>& currentElement() const { return _currentElement; }
    void setCurrentElement(std::optional<DrawingElement> element);
    // Hands over the element being drawn and forgets it.
    std::optional<DrawingElement> takeCurrentElement();
    std::optional<qsizetype> selectedElementIndex() const { return _selectedElementIndex; }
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
    void rebuild() const;

    Host host_;
    std::optional<DrawingElement> _currentElement;
    std::optional<qsizetype> _selectedElementIndex;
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
