/*
 * Shows an image with its annotations and turns mouse and key events into editing gestures.
 * Presses, drags and hovers go to the gestures object, which works with the interaction, text and
 * mosaic helpers on one shared document; the document's signals come back here to refresh the view
 * and to run the owner's callbacks. Elements are stored relative to the image, so painting first
 * converts them with the current image bounds. The scaled image and the rasterised layers are
 * caches that must be dropped when the image or the widget's size changes.
 */
#include "features/editor/drawing_overlay.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "features/editor/coordinate_transformer.h"
#include "features/editor/drawing_painter.h"
#include "features/editor/inline_text_field.h"

#include <QApplication>
#include <QDebug>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace kestrum::app {

// The helpers share document_ and get this widget as the view they work through. The signals are
// connected before the first history report, which is only queued here, so callbacks set right
// after construction still receive the initial state.
DrawingOverlay::DrawingOverlay(QWidget* parent)
    : QWidget(parent),
      mosaic_(document_, *this),
      interaction_(document_, *this),
      text_(document_, *this),
      textField_(this),
      gestures_(document_, *this, interaction_, text_, mosaic_)
{
    setObjectName(QStringLiteral("DrawingOverlay"));
    setMouseTracking(true);
    // Reachable with Tab, so Delete and Escape work without a mouse too.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(Localization::of(this).translate(l10n::imageEditor));
    textField_.commitsTo(text_);
    connect(&document_, &AnnotationDocument::changed, this, &DrawingOverlay::rebuild);
    connect(&document_, &AnnotationDocument::historyChanged, this, &DrawingOverlay::_notifyUndoRedoState);
    connect(&document_, &AnnotationDocument::edited, this, &DrawingOverlay::_drawingComplete);
    connect(&gestures_, &EditorGestures::elementPicked, this, &DrawingOverlay::_syncElementConfig);
    _notifyUndoRedoState();
}

DrawingOverlay::~DrawingOverlay() = default;

// ---- parameters ----

void DrawingOverlay::setImage(const QImage& image, const QByteArray& imageData)
{
    // Both caches are made from the old image. The scaled copy is otherwise checked by size alone,
    // so a new image shown at the same size would go unnoticed without this.
    scaled_ = QPixmap();
    layers_.clear();
    document_.setImage(image, imageData);
}

void DrawingOverlay::setDrawingMode(bool on)
{
    if (document_.isDrawingMode() == on)
        return;
    document_.setDrawingMode(on);
    // Reads the mode from the document, so it has to come after the mode is set.
    _followEveryMotionWhileDrawing();
    // A text left open is kept, as by any other way of leaving it.
    if (!on && text_.isEditingText())
        text_.saveCurrentText();
}

void DrawingOverlay::setSelectedTool(const std::optional<QString>& tool)
{
    document_.setTool(tool ? drawingTypeFromName(*tool) : std::nullopt);
}

std::optional<QString> DrawingOverlay::selectedTool() const
{
    if (const std::optional<DrawingType> tool = document_.tool())
        return drawingTypeName(*tool);
    return std::nullopt;
}

void DrawingOverlay::setStrokeStyle(int strokeWidth, const QColor& strokeColor)
{
    document_.setStrokeStyle(strokeWidth, strokeColor);
}

void DrawingOverlay::setCornerRadius(double radius)
{
    // The radius is applied as a clip at paint time, so a repaint is enough and the cached layers
    // stay usable.
    cornerRadius_ = radius;
    update();
}

void DrawingOverlay::setClock(std::function<qint64()> now) { interaction_.setClock(std::move(now)); }

// ---- bounds ----

std::optional<QRectF> DrawingOverlay::_getCurrentImageBounds() const
{
    // The image fills the whole widget; until the widget has been laid out
    // on screen its size means nothing.
    if (isVisible() && width() > 0 && height() > 0)
        return QRectF(rect());
    // While hidden or without an area, the last rectangle measured on screen still serves; before
    // the first one the result is absent and coordinates pass through unconverted.
    return _lastValidImageBounds;
}

void DrawingOverlay::_updateImageBounds()
{
    // When no bounds are known the stored ones are left alone rather than cleared.
    if (const std::optional<QRectF> bounds = _getCurrentImageBounds()) {
        _imageBounds = bounds;
        _lastValidImageBounds = bounds;
    }
}

std::optional<QRectF> DrawingOverlay::currentImageBounds() const
{
    const std::optional<QRectF> bounds = _getCurrentImageBounds();
    return bounds ? bounds : _imageBounds;
}

DrawingElementList DrawingOverlay::absoluteElements() const
{
    // The order is kept, so an index into the document's elements is also valid for this list.
    return CoordinateTransformer::convertElementsToAbsolute(document_.elements(), currentImageBounds());
}

void DrawingOverlay::resizeEvent(QResizeEvent* event)
{
    // The layers hold annotations at positions worked out for the old size, so they go together
    // with the scaled image.
    scaled_ = QPixmap();
    layers_.clear();
    _updateImageBounds();
    QWidget::resizeEvent(event);
}

void DrawingOverlay::showEvent(QShowEvent* event)
{
    // Texts come from the scope above, which is known once the editor is placed.
    setAccessibleName(Localization::of(this).translate(l10n::imageEditor));
    _updateImageBounds();
    _followEveryMotionWhileDrawing();
    QWidget::showEvent(event);
}

void DrawingOverlay::hideEvent(QHideEvent* event)
{
    _followEveryMotionWhileDrawing();
    QWidget::hideEvent(event);
}

void DrawingOverlay::_followEveryMotionWhileDrawing()
{
    // Called whenever the mode or the visibility changes, so everyMotion_ exists just while both
    // hold. An existing one is kept, not built again.
    const bool drawing = document_.isDrawingMode() && isVisible();
    if (drawing && !everyMotion_)
        everyMotion_.emplace();
    else if (!drawing)
        everyMotion_.reset();
}

// ---- the viewport the editing helpers see ----

QImage DrawingOverlay::renderSurface() const { return renderShownImage(document_, size()); }

void DrawingOverlay::openTextField(QPointF position, const QString& text, const InlineTextStyle& style,
                                   bool selectAll)
{
    textField_.open(position, text, style, selectAll);
}

void DrawingOverlay::closeTextField() { textField_.close(); }

QString DrawingOverlay::textFieldContent() const { return textField_.content(); }

// ---- history and reports ----

void DrawingOverlay::undo()
{
    // Only a step that was really taken can leave the interaction with outdated state, so an empty
    // history changes nothing here.
    if (document_.undo())
        interaction_.forgetStaleState();
}

void DrawingOverlay::redo()
{
    if (document_.redo())
        interaction_.forgetStaleState();
}

void DrawingOverlay::_notifyUndoRedoState()
{
    // Runs from the event loop, not inside the change that caused it, and reads the state only
    // then: two calls in one turn both report the final state. With this as context, a report
    // still pending when the widget is destroyed is dropped.
    QTimer::singleShot(0, this, [this] {
        if (callbacks_.onUndoRedoStateChanged)
            callbacks_.onUndoRedoStateChanged(document_.canUndo(), document_.canRedo());
    });
}

void DrawingOverlay::clearAllAnnotations()
{
    // The helpers let go of their state first, and the elements are cleared last.
    interaction_.reset();
    mosaic_.dropBackgroundImage();
    document_.clear();
    qInfo() << "DrawingOverlay: All annotations cleared";
}

bool DrawingOverlay::deleteSelectedElement() { return interaction_.deleteSelectedElement(); }

void DrawingOverlay::_drawingComplete()
{
    if (callbacks_.onDrawingComplete)
        callbacks_.onDrawingComplete();
}

void DrawingOverlay::_syncElementConfig(const DrawingElement& element)
{
    if (callbacks_.onElementConfigSync)
        callbacks_.onElementConfigSync(drawingTypeName(element.type()), element.strokeWidth(), element.strokeColor());
}

// ---- gestures ----

void DrawingOverlay::_handleHover(QPointF position)
{
    // hover tells whether anything shown has changed, so plain pointer motion does not cause a
    // repaint each time.
    if (gestures_.hover(position))
        rebuild();
}

void DrawingOverlay::_handleTapDown(QPointF position) { gestures_.tapDown(position); }

void DrawingOverlay::_handleTap() { gestures_.tap(); }

void DrawingOverlay::_handlePanStart(QPointF position) { gestures_.panStart(position); }

void DrawingOverlay::_handlePanUpdate(QPointF position) { gestures_.panUpdate(position); }

void DrawingOverlay::_handlePanEnd()
{
    // A move or resize reports the history even when it recorded nothing.
    if (!gestures_.panEnd())
        _notifyUndoRedoState();
}

// ---- pointer and keys ----

void DrawingOverlay::press(QMouseEvent* event)
{
    // Other buttons, and presses outside drawing mode, are left to QWidget, which passes them on
    // to the parent.
    if (!document_.isDrawingMode() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // If the widget already has the focus, setFocus sends no focus event, so the focus ring left
    // from Tab has to be removed here.
    if (std::exchange(keyboardFocus_, false))
        update();
    // A set pressPosition_ means the left button is down on this widget. The press is reported at
    // once as a tap down; whether it becomes a tap or a drag is decided by later motion or by the
    // release.
    pressPosition_ = event->position();
    dragging_ = false;
    _handleTapDown(event->position());
    event->accept();
}

void DrawingOverlay::mousePressEvent(QMouseEvent* event) { press(event); }

// Double clicks are told apart by the editor's own timing: the second press is a press.
void DrawingOverlay::mouseDoubleClickEvent(QMouseEvent* event) { press(event); }

void DrawingOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!document_.isDrawingMode()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF p = event->position();
    if (pressPosition_ && (event->buttons() & Qt::LeftButton)) {
        if (!dragging_) {
            // Small jitter does not start a drag. With a start distance of 10, a motion of (3, 4)
            // counts 7 and is ignored, while (6, 5) counts 11 and starts one.
            if ((p - *pressPosition_).manhattanLength() < QApplication::startDragDistance())
                return;
            dragging_ = true;
            // The drag starts where the button went down, as a drawn shape should.
            _handlePanStart(*pressPosition_);
        }
        // Remembered so that the release does not report the same position a second time.
        lastDragPosition_ = p;
        _handlePanUpdate(p);
        return;
    }
    _handleHover(p);
}

void DrawingOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (!document_.isDrawingMode() || event->button() != Qt::LeftButton || !pressPosition_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The stroke ends where the button went up, even when no motion reported
    // that place (or none came between press and release at all).
    const QPointF p = event->position();
    const QPointF pressedAt = *pressPosition_;
    // Uses the same limit as the motion handler. With a distance of 10, a press at (10, 10) and a
    // release at (40, 10) without motion between them is still a drag: it is started at the press,
    // updated once to the release and then ended.
    const bool wasDrag = dragging_ || (p - pressedAt).manhattanLength() >= QApplication::startDragDistance();
    if (wasDrag && !dragging_)
        _handlePanStart(pressedAt);
    // lastDragPosition_ may stem from an earlier drag when this one has only just started, so it
    // is compared only if motion was already reported.
    if (wasDrag && (!dragging_ || p != lastDragPosition_))
        _handlePanUpdate(p);
    // Cleared before the end of the gesture is handled, so whatever that sets off already finds
    // the button up.
    pressPosition_.reset();
    dragging_ = false;
    if (wasDrag)
        _handlePanEnd();
    else
        _handleTap();
    // No hover is reported during a drag, so what lies under the pointer is looked up again now.
    _handleHover(event->position());
}

void DrawingOverlay::leaveEvent(QEvent* event)
{
    // While the button is held the drag goes on outside the widget, so leaving then must not end
    // the hover state.
    if (!pressPosition_ && gestures_.leave())
        rebuild();
    QWidget::leaveEvent(event);
}

void DrawingOverlay::keyPressEvent(QKeyEvent* event)
{
    // Only the bare keys count, so Ctrl+Backspace goes on to QWidget. A key is also passed on when
    // there was nothing to delete or to leave, which lets a parent react to Escape.
    if (document_.isDrawingMode() && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            if (gestures_.deleteSelection()) {
                event->accept();
                return;
            }
            break;
        case Qt::Key_Escape:
            if (gestures_.escape()) {
                event->accept();
                return;
            }
            break;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

// ---- painting ----

void DrawingOverlay::rebuild()
{
    // The bounds come first, so that the cursor and the next paint work with the current size.
    // update only schedules painting, so several changes in one turn can share one paint.
    _updateImageBounds();
    if (document_.isDrawingMode())
        setCursor(interaction_.currentCursor());
    else
        unsetCursor();
    update();
}

DrawingPainter DrawingOverlay::displayPainter() const
{
    const std::optional<QRectF> bounds = currentImageBounds();
    DrawingPainter painter;
    // The elements are converted but keep their order, so the editing and selected indices can be
    // taken from the document as they are. The element still being drawn is not in that list and
    // is converted separately with the same kind of bounds.
    painter.elements = absoluteElements();
    painter.editingTextIndex = document_.editingTextIndex();
    if (const std::optional<DrawingElement>& current = document_.currentElement())
        painter.currentElement = CoordinateTransformer::convertElementToAbsolute(*current, bounds);
    painter.selectedIndex = document_.selectedIndex();
    painter.showSelectionHandles = document_.isDrawingMode();
    return painter;
}

void DrawingOverlay::paintImage(QPainter& painter, const QRectF& target) const
{
    const QImage& image = document_.image();
    if (image.isNull())
        return;
    const qreal dpr = painter.device()->devicePixelRatioF();
    // The cached copy is made in device pixels: a 400 by 300 target at a ratio of 2 needs 800 by
    // 600.
    const QSize device = (target.size() * dpr).toSize();
    if (scaled_.isNull() || scaled_.size() != device) {
        // Scaled once per size: a screenshot is far larger than the view.
        scaled_ = QPixmap::fromImage(
            device == image.size() ? image : image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // Makes the 800 by 600 copy draw as 400 by 300 logical pixels; without it the image would
        // appear twice as large.
        scaled_.setDevicePixelRatio(dpr);
    }
    painter.drawPixmap(target.topLeft(), scaled_);
}

void DrawingOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The clip covers image and annotations alike, so neither shows outside the rounded corners; a
    // radius of 0 skips it.
    if (cornerRadius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        p.setClipPath(clip);
    }
    // In drawing mode the image is handed over as the backdrop of the layers, which call back only
    // when they need it painted. Otherwise the image alone is shown, without annotations.
    if (document_.isDrawingMode())
        layers_.paint(p, displayPainter(), QSizeF(size()), [this](QPainter& q) { paintImage(q, QRectF(rect())); });
    else
        paintImage(p, QRectF(rect()));
    if (keyboardFocus_ && hasFocus()) {
        p.setClipping(false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // The outline is moved in by 1 because a pen 2 wide reaches 1 to each side: the ring
        // covers 0 to 2 pixels from the edge and is not cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius_, cornerRadius_);
    }
}

void DrawingOverlay::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    // The ring is for focus gained by keyboard. A click, or the window becoming active again,
    // gives the focus without it.
    keyboardFocus_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void DrawingOverlay::focusOutEvent(QFocusEvent* event)
{
    keyboardFocus_ = false;
    update();
    QWidget::focusOutEvent(event);
}

// ---- export ----

double DrawingOverlay::exportPixelRatio() const { return app::exportPixelRatio(document_, currentImageBounds()); }

QImage DrawingOverlay::renderExportImage() const { return renderAnnotatedImage(document_, currentImageBounds()); }

QCoro::Task<> DrawingOverlay::exportImageWithDrawings()
{
    // The widget may be destroyed while the export is awaited. The guarded pointer lives in the
    // coroutine and turns null in that case.
    QPointer<DrawingOverlay> self(this);
    const std::optional<QByteArray> png = co_await exporter_.exportImage(document_, currentImageBounds());
    // Checked before any member is used again. A failed export ends here as well, so the callback
    // runs only with image data.
    if (!self || !png)
        co_return;
    if (self->callbacks_.onImageExported)
        self->callbacks_.onImageExported(*png);
}

}  // namespace kestrum::app
