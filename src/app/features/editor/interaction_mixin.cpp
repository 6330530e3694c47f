/*
 * Handles selecting, moving, resizing and drawing annotations with the pointer. The document owns
 * the elements, the selection and the element being drawn; this class keeps what a running drag
 * needs, such as the record as it was at the start and the grabbed handle. onPanStart decides what
 * the drag does, onPanUpdate applies each step to the document, and onPanEnd hands over the
 * starting record if something changed. Stored elements are relative to the image, while pointer
 * positions and hit tests are absolute, so steps convert between the two.
 */
#include "features/editor/interaction_mixin.h"

#include "features/editor/annotation_document.h"
#include "features/editor/coordinate_transformer.h"
#include "features/editor/drawing_utils.h"

#include <QElapsedTimer>

#include <cmath>

namespace kestrum::app {

namespace {

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

bool isShape(DrawingType type)
{
    return type == DrawingType::rectangle || type == DrawingType::circle || type == DrawingType::arrow;
}

qint64 monotonicMilliseconds()
{
    // The timer starts on the first call and is shared by later ones. It is only good for
    // differences, which changes to the system clock do not disturb.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

}  // namespace

InteractionMixin::InteractionMixin(AnnotationDocument& document, const AnnotationViewport& viewport)
    : document_(document), viewport_(viewport), now_(monotonicMilliseconds)
{
}

// An empty function restores the built-in clock, so now_ can always be called.
void InteractionMixin::setClock(std::function<qint64()> now) { now_ = now ? std::move(now) : monotonicMilliseconds; }

std::optional<QRectF> InteractionMixin::bounds() const { return viewport_.imageBounds(); }

const std::optional<DrawingElement>& InteractionMixin::currentElement() const { return document_.currentElement(); }

std::optional<qsizetype> InteractionMixin::selectedElementIndex() const { return document_.selectedIndex(); }

// Handle and selection change together; a handle left from an earlier drag would otherwise turn
// the next move into a resize.
void InteractionMixin::select(std::optional<qsizetype> index, std::optional<ResizeHandle> handle)
{
    _activeResizeHandle = handle;
    document_.select(index);
}

Qt::CursorShape InteractionMixin::cursorForHandle(ResizeHandle handle)
{
    switch (handle) {
    case ResizeHandle::topCenter:
    case ResizeHandle::bottomCenter:
        return Qt::SizeVerCursor;
    case ResizeHandle::topRight:
    case ResizeHandle::bottomLeft:
        return Qt::SizeBDiagCursor;
    case ResizeHandle::centerLeft:
    case ResizeHandle::centerRight:
        return Qt::SizeHorCursor;
    case ResizeHandle::topLeft:
    case ResizeHandle::bottomRight:
        return Qt::SizeFDiagCursor;
    }
    return Qt::ArrowCursor;
}

Qt::CursorShape InteractionMixin::cursorAt(QPointF position, const DrawingElementList& absoluteElements)
{
    // Runs from the top of the stack down, so the element painted last wins. Within an element the
    // handle is tested before the border, because handles sit on or near the outline and would
    // otherwise be hidden by the move cursor.
    for (qsizetype i = absoluteElements.size() - 1; i >= 0; --i) {
        const DrawingElement& e = absoluteElements.at(i);
        if (const std::optional<ResizeHandle> handle = DrawingUtils::getResizeHandle(e, position))
            return cursorForHandle(*handle);
        if (DrawingUtils::isPointOnElementBorder(e, position))
            return Qt::SizeAllCursor;
    }
    return Qt::ArrowCursor;
}

bool InteractionMixin::onHover(QPointF position, const DrawingElementList& absoluteElements)
{
    const Qt::CursorShape cursor = cursorAt(position, absoluteElements);
    if (cursor == _currentCursor)
        return false;
    _currentCursor = cursor;
    return true;
}

void InteractionMixin::onTapDown(QPointF position) { _tapDownPosition = position; }

// Compares this tap with the previous one in time and place; both limits are exclusive.
bool InteractionMixin::registerTap()
{
    const qint64 now = now_();
    const bool isDouble = _lastTapTime && _lastTapPosition && _tapDownPosition &&
                          now - *_lastTapTime < doubleClickInterval &&
                          distance(*_tapDownPosition, *_lastTapPosition) < doubleClickDistance;
    // The tap is remembered even when it completed a double click, so a third quick tap in the
    // same place counts as double again.
    _lastTapTime = now;
    _lastTapPosition = _tapDownPosition;
    return isDouble;
}

void InteractionMixin::onTap()
{
    if (_tapDownPosition) {
        const DrawingElementList& elements = document_.elements();
        const std::optional<QRectF> b = bounds();
        // Converts elements one at a time from the top and stops at the first hit; a tap that hits
        // nothing clears the selection.
        for (qsizetype i = elements.size() - 1; i >= 0; --i) {
            const DrawingElement absolute = CoordinateTransformer::convertElementToAbsolute(elements.at(i), b);
            if (DrawingUtils::isPointOnElementBorder(absolute, *_tapDownPosition)) {
                select(i, std::nullopt);
                return;
            }
        }
    }
    select(std::nullopt, std::nullopt);
}

void InteractionMixin::onPanStart(QPointF position, const DrawingElementList& absoluteElements)
{
    const DrawingElementList& elements = document_.elements();
    // Both lists must be parallel: the hit is found in the absolute one, while the same index
    // picks the stored record.
    for (qsizetype i = absoluteElements.size() - 1; i >= 0 && i < elements.size(); --i) {
        const DrawingElement& e = absoluteElements.at(i);
        const auto startMove = [&] {
            // Keeps the relative record as it is before the drag, for measuring the move and for
            // onPanEnd to compare with.
            _dragStartElement = elements.at(i);
            select(i, std::nullopt);
            _lastPanPosition = position;
            _panOrigin = position;
        };
        if (e.type() == DrawingType::text) {
            if (DrawingUtils::isPointOnElementBorder(e, position)) {
                startMove();
                return;
            }
        } else if (isShape(e.type())) {
            // Handles come before the outline, since their squares cover parts of it and resizing
            // would otherwise be out of reach. No pan position is set here, because a resize works
            // from the pointer position alone.
            if (const std::optional<ResizeHandle> handle = DrawingUtils::getResizeHandle(e, position)) {
                _dragStartElement = elements.at(i);
                select(i, handle);
                return;
            }
            if (DrawingUtils::isPointOnElementBorder(e, position)) {
                startMove();
                return;
            }
        }
        // Freehand and mosaic strokes never start a drag: drawing goes on over them.
    }
    // Dragging with the text tool over empty space draws nothing and only clears the selection;
    // new text starts from a tap.
    if (document_.tool() == DrawingType::text)
        select(std::nullopt, std::nullopt);
    else
        _createNewElement(position);
}

void InteractionMixin::_createNewElement(QPointF position)
{
    const QPointF r = CoordinateTransformer::absoluteToRelative(position, bounds());
    // Happens before the tool is checked, so a drag without a tool still deselects.
    select(std::nullopt, std::nullopt);
    _lastPanPosition = position;
    const std::optional<DrawingType> type = document_.tool();
    if (!type || *type == DrawingType::text)
        return;
    const int width = document_.strokeWidth();
    const QColor color = document_.strokeColor();
    switch (*type) {
    case DrawingType::rectangle:
    case DrawingType::circle:
    case DrawingType::arrow:
        // Start and end coincide at first, so the shape has no size until the first update moves
        // its end.
        document_.setCurrentElement(DrawingElement(*type, r, r, width, color));
        break;
    case DrawingType::draw:
        document_.setCurrentElement(DrawingElement(*type, r, r, width, color, {.pathPoints = PointList{r}}));
        break;
    case DrawingType::mosaic:
        // The block list is present but empty; EditorGestures::panStart fills in the first blocks
        // right after this.
        document_.setCurrentElement(DrawingElement(
            *type, r, r, width, color, {.pathPoints = PointList{r}, .mosaicBlocks = MosaicBlockList{}}));
        break;
    case DrawingType::text:
        break;
    }
}

void InteractionMixin::onPanUpdate(QPointF position, const DrawingElementList& absoluteElements)
{
    // An element being drawn takes precedence, then a grabbed handle, then a move. The order
    // matters because a handle and a pan position may both be set.
    if (document_.currentElement()) {
        _updateCurrentDrawing(position);
        return;
    }
    const bool selected = document_.selectedIndex().has_value();
    if (selected && _activeResizeHandle)
        _resizeSelectedElement(position, absoluteElements);
    else if (selected && _lastPanPosition)
        _moveSelectedElement(position);
}

// Needs a selection and a last pan position, which onPanUpdate has checked.
void InteractionMixin::_moveSelectedElement(QPointF position)
{
    const DrawingElementList& elements = document_.elements();
    const qsizetype index = *document_.selectedIndex();
    if (index < 0 || index >= elements.size())
        return;
    // Measured from where the drag began rather than summed step by step, so
    // that a drag back to its start gives the very record it started with.
    const QPointF origin = _panOrigin.value_or(*_lastPanPosition);
    // A copy, since replaceElement below changes the list that the element may come from. Without
    // a starting record the move falls back to steps from the last position.
    const DrawingElement from = _dragStartElement ? *_dragStartElement : elements.at(index);
    QPointF delta = position - (_dragStartElement ? origin : *_lastPanPosition);
    // Stored coordinates are fractions of the image. On an image of 400 by 200, a drag from
    // (100,100) to (140,120) gives (40 / 400, 20 / 200) = (0.1, 0.1). Without usable bounds the
    // distance stays in pixels, which also avoids dividing by zero.
    if (const std::optional<QRectF> b = bounds(); b && b->width() > 0 && b->height() > 0)
        delta = QPointF(delta.x() / b->width(), delta.y() / b->height());
    _lastPanPosition = position;
    document_.replaceElement(index, delta.isNull() ? from : DrawingUtils::moveElement(from, delta));
}

void InteractionMixin::_resizeSelectedElement(QPointF position, const DrawingElementList& absoluteElements)
{
    const DrawingElementList& elements = document_.elements();
    const qsizetype index = *document_.selectedIndex();
    if (index < 0 || index >= elements.size() || index >= absoluteElements.size())
        return;
    // The pointer position replaces the coordinates the handle governs instead of being added to
    // them, so steps do not build up. The work is done in absolute space and converted back for
    // storage.
    const DrawingElement resized =
        DrawingUtils::resizeElement(absoluteElements.at(index), *_activeResizeHandle, position);
    document_.replaceElement(index, CoordinateTransformer::convertElementToRelative(resized, bounds()));
}

void InteractionMixin::_updateCurrentDrawing(QPointF position)
{
    // A copy, because setCurrentElement replaces the element it was read from.
    const DrawingElement current = *document_.currentElement();
    const std::optional<QRectF> b = bounds();
    const QPointF r = CoordinateTransformer::absoluteToRelative(position, b);
    // Shapes and mosaic strokes only have their end moved here; the mosaic path is extended by
    // EditorGestures::panUpdate.
    if (current.type() != DrawingType::draw) {
        document_.setCurrentElement(current.copyWith({.endPoint = r}));
        return;
    }
    PointList points = current.pathPoints().value_or(PointList{});
    // The step is measured in absolute pixels, so the spacing of points does not depend on the
    // size of the image. A point too close to the last one is dropped, and the end point stays
    // where it was.
    if (!points.isEmpty() &&
        distance(CoordinateTransformer::relativeToAbsolute(r, b),
                 CoordinateTransformer::relativeToAbsolute(points.last(), b)) <= minimumDrawStep)
        return;
    points.append(r);
    document_.setCurrentElement(current.copyWith({.endPoint = r, .pathPoints = points}));
}

// The steps of a drag replaced the element directly; the record from before the drag is handed
// over once, here. A drag that ends where it began leaves an equal element and records nothing.
void InteractionMixin::onPanEnd()
{
    const std::optional<qsizetype> selected = document_.selectedIndex();
    if (selected && _dragStartElement) {
        const DrawingElementList& elements = document_.elements();
        const qsizetype index = *selected;
        if (index >= 0 && index < elements.size() && !(elements.at(index) == *_dragStartElement))
            document_.recordModification(index, *_dragStartElement);
    }
    // Cleared whether or not something was recorded, so the next drag cannot pick up old state.
    _dragStartElement.reset();
    _activeResizeHandle.reset();
    _lastPanPosition.reset();
    _panOrigin.reset();
}

bool InteractionMixin::deleteSelectedElement()
{
    const std::optional<qsizetype> selected = document_.selectedIndex();
    if (!selected)
        return false;
    _activeResizeHandle.reset();
    // A failed removal means the selection points at nothing removable, so it is dropped and the
    // caller is told that nothing was deleted.
    if (!document_.removeElement(*selected)) {
        document_.select(std::nullopt);
        return false;
    }
    return true;
}

bool InteractionMixin::deselect()
{
    // The result tells whether there was a selection to clear, which EditorGestures::escape passes
    // on.
    if (!document_.selectedIndex())
        return false;
    select(std::nullopt, std::nullopt);
    return true;
}

void InteractionMixin::forgetStaleState()
{
    // The document drops a selection that no longer points into its list; a
    // drag of that element has nothing left to act on.
    if (!document_.selectedIndex() && (_dragStartElement || _activeResizeHandle)) {
        _activeResizeHandle.reset();
        _dragStartElement.reset();
        _lastPanPosition.reset();
    }
}

// Abandons a running drag without recording it. The document's selection, the cursor and the
// memory of the last tap are left alone.
void InteractionMixin::reset()
{
    _panOrigin.reset();
    _activeResizeHandle.reset();
    _dragStartElement.reset();
    _lastPanPosition.reset();
}

}  // namespace kestrum::app
