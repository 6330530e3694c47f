#include "features/editor/interaction_mixin.h"

#include "features/editor/coordinate_transformer.h"
#include "features/editor/drawing_command.h"
#include "features/editor/drawing_utils.h"

#include <cmath>

namespace kestrum::app {

namespace {

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

bool isShape(DrawingType type)
{
    return type == DrawingType::rectangle || type == DrawingType::circle || type == DrawingType::arrow;
}

}  // namespace

InteractionMixin::InteractionMixin(Host host) : host_(std::move(host)) {}

std::optional<QRectF> InteractionMixin::bounds() const
{
    return host_.currentImageBounds ? host_.currentImageBounds() : std::nullopt;
}

void InteractionMixin::rebuild() const
{
    if (host_.rebuild)
        host_.rebuild();
}

void InteractionMixin::select(std::optional<qsizetype> index, std::optional<ResizeHandle> handle)
{
    _selectedElementIndex = index;
    _activeResizeHandle = handle;
    rebuild();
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
    rebuild();
    return true;
}

void InteractionMixin::onTapDown(QPointF position) { _tapDownPosition = position; }

bool InteractionMixin::registerTap()
{
    const qint64 now = host_.now ? host_.now() : 0;
    const bool isDouble = _lastTapTime && _lastTapPosition && _tapDownPosition &&
                          now - *_lastTapTime < doubleClickInterval &&
                          distance(*_tapDownPosition, *_lastTapPosition) < doubleClickDistance;
    _lastTapTime = now;
    _lastTapPosition = _tapDownPosition;
    return isDouble;
}

void InteractionMixin::onTap()
{
    if (_tapDownPosition) {
        const DrawingElementList& elements = host_.getElements();
        const std::optional<QRectF> b = bounds();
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
    const DrawingElementList& elements = host_.getElements();
    for (qsizetype i = absoluteElements.size() - 1; i >= 0 && i < elements.size(); --i) {
        const DrawingElement& e = absoluteElements.at(i);
        const auto startMove = [&] {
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
    if (host_.selectedTool && host_.selectedTool() == QLatin1String("text"))
        select(std::nullopt, std::nullopt);
    else
        _createNewElement(position);
}

void InteractionMixin::_createNewElement(QPointF position)
{
    const QPointF r = CoordinateTransformer::absoluteToRelative(position, bounds());
    select(std::nullopt, std::nullopt);
    _lastPanPosition = position;
    const std::optional<QString> tool = host_.selectedTool ? host_.selectedTool() : std::nullopt;
    const std::optional<DrawingType> type = tool ? drawingTypeFromName(*tool) : std::nullopt;
    if (!type || *type == DrawingType::text)
        return;
    const int width = host_.currentStrokeWidth ? host_.currentStrokeWidth() : 4;
    const QColor color = host_.currentStrokeColor ? host_.currentStrokeColor() : QColor(Qt::red);
    switch (*type) {
    case DrawingType::rectangle:
    case DrawingType::circle:
    case DrawingType::arrow:
        _currentElement = DrawingElement(*type, r, r, width, color);
        break;
    case DrawingType::draw:
        _currentElement = DrawingElement(*type, r, r, width, color, {.pathPoints = PointList{r}});
        break;
    case DrawingType::mosaic:
        _currentElement = DrawingElement(*type, r, r, width, color,
                                         {.pathPoints = PointList{r}, .mosaicBlocks = MosaicBlockList{}});
        break;
    case DrawingType::text:
        break;
    }
    rebuild();
}

void InteractionMixin::onPanUpdate(QPointF position, const DrawingElementList& absoluteElements)
{
    if (_currentElement) {
        _updateCurrentDrawing(position);
        return;
    }
    if (_selectedElementIndex && _activeResizeHandle)
        _resizeSelectedElement(position, absoluteElements);
    else if (_selectedElementIndex && _lastPanPosition)
        _moveSelectedElement(position);
}

void InteractionMixin::_moveSelectedElement(QPointF position)
{
    DrawingElementList& elements = host_.getElements();
    const qsizetype index = *_selectedElementIndex;
    if (index < 0 || index >= elements.size())
        return;
    // Measured from where the drag began rather than summed step by step, so
    // that a drag back to its start gives the very record it started with.
    const QPointF origin = _panOrigin.value_or(*_lastPanPosition);
    const DrawingElement& from = _dragStartElement ? *_dragStartElement : elements.at(index);
    QPointF delta = position - (_dragStartElement ? origin : *_lastPanPosition);
    if (const std::optional<QRectF> b = bounds(); b && b->width() > 0 && b->height() > 0)
        delta = QPointF(delta.x() / b->width(), delta.y() / b->height());
    // A new list object, so that a painter holding the old one sees the change.
    DrawingElementList moved = elements;
    moved[index] = delta.isNull() ? from : DrawingUtils::moveElement(from, delta);
    elements = std::move(moved);
    _lastPanPosition = position;
    rebuild();
}

void InteractionMixin::_resizeSelectedElement(QPointF position, const DrawingElementList& absoluteElements)
{
    DrawingElementList& elements = host_.getElements();
    const qsizetype index = *_selectedElementIndex;
    if (index < 0 || index >= elements.size() || index >= absoluteElements.size())
        return;
    const DrawingElement resized =
        DrawingUtils::resizeElement(absoluteElements.at(index), *_activeResizeHandle, position);
    DrawingElementList changed = elements;
    changed[index] = CoordinateTransformer::convertElementToRelative(resized, bounds());
    elements = std::move(changed);
    rebuild();
}

void InteractionMixin::_updateCurrentDrawing(QPointF position)
{
    const std::optional<QRectF> b = bounds();
    const QPointF r = CoordinateTransformer::absoluteToRelative(position, b);
    if (_currentElement->type() != DrawingType::draw) {
        _currentElement = _currentElement->copyWith({.endPoint = r});
        rebuild();
        return;
    }
    PointList points = _currentElement->pathPoints().value_or(PointList{});
    if (!points.isEmpty() &&
        distance(CoordinateTransformer::relativeToAbsolute(r, b),
                 CoordinateTransformer::relativeToAbsolute(points.last(), b)) <= minimumDrawStep)
        return;
    points.append(r);
    _currentElement = _currentElement->copyWith({.endPoint = r, .pathPoints = points});
    rebuild();
}

void InteractionMixin::onPanEnd()
{
    if (_selectedElementIndex && _dragStartElement) {
        const DrawingElementList& elements = host_.getElements();
        const qsizetype index = *_selectedElementIndex;
        if (index >= 0 && index < elements.size() && !(elements.at(index) == *_dragStartElement) &&
            host_.executeCommand) {
            // The list already shows the new record; executing puts it there again.
            host_.executeCommand(std::make_unique<ModifyElementCommand>(host_.getElements, index,
                                                                        *_dragStartElement, elements.at(index)));
        }
    }
    _dragStartElement.reset();
    _activeResizeHandle.reset();
    _lastPanPosition.reset();
    _panOrigin.reset();
    rebuild();
}

bool InteractionMixin::deleteSelectedElement()
{
    if (!_selectedElementIndex)
        return false;
    const qsizetype index = *_selectedElementIndex;
    const DrawingElementList& elements = host_.getElements();
    _selectedElementIndex.reset();
    _activeResizeHandle.reset();
    if (index < 0 || index >= elements.size() || !host_.executeCommand) {
        rebuild();
        return false;
    }
    host_.executeCommand(std::make_unique<RemoveElementCommand>(host_.getElements, index, elements.at(index)));
    rebuild();
    return true;
}

bool InteractionMixin::deselect()
{
    if (!_selectedElementIndex)
        return false;
    select(std::nullopt, std::nullopt);
    return true;
}

void InteractionMixin::forgetStaleState()
{
    const qsizetype size = host_.getElements().size();
    if (_selectedElementIndex && *_selectedElementIndex >= size) {
        _selectedElementIndex.reset();
        _activeResizeHandle.reset();
        _dragStartElement.reset();
        _lastPanPosition.reset();
    }
}

void InteractionMixin::reset()
{
    _panOrigin.reset();
    _currentElement.reset();
    _selectedElementIndex.reset();
    _activeResizeHandle.reset();
    _dragStartElement.reset();
    _lastPanPosition.reset();
}

void InteractionMixin::setCurrentElement(std::optional<DrawingElement> element)
{
    _currentElement = std::move(element);
}

std::optional<DrawingElement> InteractionMixin::takeCurrentElement()
{
    std::optional<DrawingElement> element = std::move(_currentElement);
    _currentElement.reset();
    return element;
}

}  // namespace kestrum::app
