#include "features/editor/drawing_overlay.h"

#include "features/editor/coordinate_transformer.h"
#include "features/editor/drawing_command.h"
#include "features/editor/drawing_painter.h"
#include "features/editor/drawing_utils.h"
#include "features/editor/inline_text_field.h"
#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "platform/png_encoder.h"

#include <QApplication>
#include <QCoroFuture>
#include <QPromise>
#include <QThreadPool>
#include <QDebug>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace kestrum::app {

namespace {

qint64 monotonicMilliseconds()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

}  // namespace

DrawingOverlay::DrawingOverlay(QWidget* parent)
    : QWidget(parent),
      clock_(monotonicMilliseconds),
      mosaic_(MosaicMixin::Host{
          .currentStrokeWidth = [this] { return strokeWidth_; },
          .currentImageBounds = [this] { return currentImageBounds(); },
          .renderSurface = [this] { return renderSurface(); },
      }),
      interaction_(InteractionMixin::Host{
          .getElements = [this]() -> DrawingElementList& { return _elements; },
          .selectedTool = [this] { return selectedTool_; },
          .currentStrokeWidth = [this] { return strokeWidth_; },
          .currentStrokeColor = [this] { return strokeColor_; },
          .currentImageBounds = [this] { return currentImageBounds(); },
          .executeCommand = [this](std::unique_ptr<DrawingCommand> c) { _executeCommand(std::move(c)); },
          .rebuild = [this] { rebuild(); },
          .now = [this] { return clock_(); },
      })
{
    setObjectName(QStringLiteral("DrawingOverlay"));
    setMouseTracking(true);
    // Reachable with Tab, so Delete and Escape work without a mouse too.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(Localization::of(this).translate(l10n::imageEditor));
    text_ = std::make_unique<TextEditingMixin>(
        this, TextEditingMixin::Host{
                  .currentStrokeWidth = [this] { return strokeWidth_; },
                  .currentStrokeColor = [this] { return strokeColor_; },
                  .currentImageBounds = [this] { return currentImageBounds(); },
                  .getElements = [this]() -> DrawingElementList& { return _elements; },
                  .executeCommand = [this](std::unique_ptr<DrawingCommand> c) { _executeCommand(std::move(c)); },
                  .onDrawingComplete = [this] { _drawingComplete(); },
                  .rebuild = [this] { rebuild(); },
              });
    _notifyUndoRedoState();
}

DrawingOverlay::~DrawingOverlay() = default;

// ---- parameters ----

void DrawingOverlay::setImage(const QImage& image, const QByteArray& imageData)
{
    image_ = image;
    imageData_ = imageData;
    scaled_ = QPixmap();
    layers_.clear();
    update();
}

void DrawingOverlay::setDrawingMode(bool on)
{
    if (isDrawingMode_ == on)
        return;
    isDrawingMode_ = on;
    if (!on && text_->isEditingText())
        text_->saveCurrentText();
    rebuild();
}

void DrawingOverlay::setSelectedTool(std::optional<QString> tool) { selectedTool_ = std::move(tool); }

void DrawingOverlay::setStrokeStyle(int strokeWidth, const QColor& strokeColor)
{
    strokeWidth_ = strokeWidth;
    strokeColor_ = strokeColor;
}

void DrawingOverlay::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    update();
}

void DrawingOverlay::setClock(std::function<qint64()> now) { clock_ = now ? std::move(now) : monotonicMilliseconds; }

// ---- bounds ----

std::optional<QRectF> DrawingOverlay::_getCurrentImageBounds() const
{
    // The image fills the whole widget; until the widget has been laid out
    // on screen its size means nothing.
    if (isVisible() && width() > 0 && height() > 0)
        return QRectF(rect());
    return _lastValidImageBounds;
}

void DrawingOverlay::_updateImageBounds()
{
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
    const std::optional<QRectF> bounds = currentImageBounds();
    DrawingElementList absolute;
    absolute.reserve(_elements.size());
    for (const DrawingElement& e : _elements)
        absolute.append(CoordinateTransformer::convertElementToAbsolute(e, bounds));
    return absolute;
}

void DrawingOverlay::resizeEvent(QResizeEvent* event)
{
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
    QWidget::showEvent(event);
}

// ---- history ----

void DrawingOverlay::_executeCommand(std::unique_ptr<DrawingCommand> command)
{
    _commandHistory.executeCommand(std::move(command));
    rebuild();
    _notifyUndoRedoState();
}

void DrawingOverlay::undo()
{
    if (!_commandHistory.canUndo())
        return;
    _commandHistory.undo();
    interaction_.forgetStaleState();
    rebuild();
    _notifyUndoRedoState();
    _drawingComplete();
}

void DrawingOverlay::redo()
{
    if (!_commandHistory.canRedo())
        return;
    _commandHistory.redo();
    interaction_.forgetStaleState();
    rebuild();
    _notifyUndoRedoState();
    _drawingComplete();
}

void DrawingOverlay::_notifyUndoRedoState()
{
    QTimer::singleShot(0, this, [this] {
        if (callbacks_.onUndoRedoStateChanged)
            callbacks_.onUndoRedoStateChanged(_commandHistory.canUndo(), _commandHistory.canRedo());
    });
}

void DrawingOverlay::clearAllAnnotations()
{
    _elements = DrawingElementList();
    interaction_.reset();
    _commandHistory.clear();
    mosaic_.dropBackgroundImage();
    rebuild();
    _notifyUndoRedoState();
    qInfo() << "DrawingOverlay: All annotations cleared";
}

bool DrawingOverlay::deleteSelectedElement()
{
    if (!interaction_.deleteSelectedElement())
        return false;
    _drawingComplete();
    return true;
}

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

void DrawingOverlay::_handleHover(QPointF position) { interaction_.onHover(position, absoluteElements()); }

void DrawingOverlay::_handleTapDown(QPointF position)
{
    interaction_.onTapDown(position);
    text_->maybeCommitTextAt(position);
}

void DrawingOverlay::_handleTap()
{
    if (text_->isEditingText()) {
        text_->saveCurrentText();
        return;
    }
    const bool isDoubleClick = interaction_.registerTap();
    if (const std::optional<QPointF> p = interaction_.tapDownPosition()) {
        const DrawingElementList absolute = absoluteElements();
        bool textHit = false;
        for (qsizetype i = 0; i < absolute.size(); ++i) {
            const DrawingElement& e = absolute.at(i);
            if (e.type() != DrawingType::text || !DrawingUtils::isPointOnElementBorder(e, *p))
                continue;
            textHit = true;
            _syncElementConfig(e);
            if (isDoubleClick) {
                text_->startEditingExistingText(i, _elements.at(i));
                return;
            }
            break;
        }
        for (const DrawingElement& e : absolute) {
            if (e.type() != DrawingType::text && DrawingUtils::isPointOnElementBorder(e, *p)) {
                _syncElementConfig(e);
                break;
            }
        }
        if (selectedTool_ == QLatin1String("text") && !textHit) {
            text_->startInlineTextEditing(*p);
            return;
        }
    }
    interaction_.onTap();
}

void DrawingOverlay::_handlePanStart(QPointF position)
{
    text_->maybeCommitTextAt(position);
    const bool mosaicTool = selectedTool_ == QLatin1String("mosaic");
    if (mosaicTool)
        mosaic_.clearMosaicBlocks();
    interaction_.onPanStart(position, absoluteElements());
    const std::optional<DrawingElement>& current = interaction_.currentElement();
    if (mosaicTool && current && current->type() == DrawingType::mosaic) {
        mosaic_.addMosaicBlocksAtPosition(position);
        interaction_.setCurrentElement(current->copyWith({.mosaicBlocks = mosaic_.pendingMosaicBlocks()}));
        rebuild();
    }
}

void DrawingOverlay::_handlePanUpdate(QPointF position)
{
    interaction_.onPanUpdate(position, absoluteElements());
    const std::optional<DrawingElement>& current = interaction_.currentElement();
    if (current && current->type() == DrawingType::mosaic) {
        if (std::optional<DrawingElement> extended = mosaic_.extendMosaicStroke(*current, position)) {
            interaction_.setCurrentElement(std::move(extended));
            rebuild();
        }
    }
}

void DrawingOverlay::_handlePanEnd()
{
    if (std::optional<DrawingElement> element = interaction_.takeCurrentElement()) {
        if (element->type() == DrawingType::mosaic)
            element = mosaic_.finishMosaicStroke(*element);
        _executeCommand(std::make_unique<AddElementCommand>([this]() -> DrawingElementList& { return _elements; },
                                                            *element));
        rebuild();
        _drawingComplete();
    } else {
        const qsizetype before = _commandHistory.currentIndex();
        const qsizetype sizeBefore = _commandHistory.size();
        interaction_.onPanEnd();
        _notifyUndoRedoState();
        // A move or resize that changed the element was recorded: the image changed.
        if (_commandHistory.currentIndex() != before || _commandHistory.size() != sizeBefore)
            _drawingComplete();
    }
    mosaic_.clearMosaicBlocks();
}

// ---- pointer and keys ----

void DrawingOverlay::press(QMouseEvent* event)
{
    if (!isDrawingMode_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (std::exchange(keyboardFocus_, false))
        update();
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
    if (!isDrawingMode_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF p = event->position();
    if (pressPosition_ && (event->buttons() & Qt::LeftButton)) {
        if (!dragging_) {
            if ((p - *pressPosition_).manhattanLength() < QApplication::startDragDistance())
                return;
            dragging_ = true;
            // The drag starts where the button went down, as a drawn shape should.
            _handlePanStart(*pressPosition_);
        }
        _handlePanUpdate(p);
        return;
    }
    _handleHover(p);
}

void DrawingOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isDrawingMode_ || event->button() != Qt::LeftButton || !pressPosition_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool wasDrag = dragging_;
    pressPosition_.reset();
    dragging_ = false;
    if (wasDrag)
        _handlePanEnd();
    else
        _handleTap();
    _handleHover(event->position());
}

void DrawingOverlay::leaveEvent(QEvent* event)
{
    if (!pressPosition_)
        interaction_.onHover(QPointF(-1e9, -1e9), {});
    QWidget::leaveEvent(event);
}

void DrawingOverlay::keyPressEvent(QKeyEvent* event)
{
    if (isDrawingMode_ && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            if (!text_->isEditingText() && deleteSelectedElement()) {
                event->accept();
                return;
            }
            break;
        case Qt::Key_Escape:
            // First the open text (kept, as any other way of leaving it), then the selection.
            if (text_->isEditingText()) {
                text_->saveCurrentText();
                event->accept();
                return;
            }
            if (interaction_.deselect()) {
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
    _updateImageBounds();
    if (isDrawingMode_)
        setCursor(interaction_.currentCursor());
    else
        unsetCursor();
    update();
}

DrawingPainter DrawingOverlay::annotationPainter(bool forDisplay) const
{
    const std::optional<QRectF> bounds = currentImageBounds();
    DrawingPainter painter;
    painter.elements = absoluteElements();
    painter.editingTextIndex = text_->currentEditingTextIndex();
    if (forDisplay) {
        if (const std::optional<DrawingElement>& current = interaction_.currentElement())
            painter.currentElement = CoordinateTransformer::convertElementToAbsolute(*current, bounds);
        painter.selectedIndex = interaction_.selectedElementIndex();
        painter.showSelectionHandles = isDrawingMode_;
    } else {
        // What is exported carries the annotations alone: no selection, no
        // stroke in progress, no text open in the field.
        painter.showSelectionHandles = false;
    }
    return painter;
}

void DrawingOverlay::paintImage(QPainter& painter, const QRectF& target) const
{
    if (image_.isNull())
        return;
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QSize device = (target.size() * dpr).toSize();
    if (scaled_.isNull() || scaled_.size() != device) {
        // Scaled once per size: a screenshot is far larger than the view.
        scaled_ = QPixmap::fromImage(
            device == image_.size() ? image_ : image_.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        scaled_.setDevicePixelRatio(dpr);
    }
    painter.drawPixmap(target.topLeft(), scaled_);
}

void DrawingOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (cornerRadius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        p.setClipPath(clip);
    }
    if (isDrawingMode_)
        layers_.paint(p, annotationPainter(true), QSizeF(size()), [this](QPainter& q) { paintImage(q, QRectF(rect())); });
    else
        paintImage(p, QRectF(rect()));
    if (keyboardFocus_ && hasFocus()) {
        p.setClipping(false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius_, cornerRadius_);
    }
}

void DrawingOverlay::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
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

QImage DrawingOverlay::renderSurface() const
{
    if (width() <= 0 || height() <= 0)
        return {};
    QImage surface(size(), QImage::Format_ARGB32_Premultiplied);
    surface.fill(Qt::transparent);
    QPainter p(&surface);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!image_.isNull())
        p.drawImage(QRectF(surface.rect()), image_);
    if (isDrawingMode_)
        annotationPainter(false).paint(p, QSizeF(size()));
    return surface;
}

// ---- export ----

double DrawingOverlay::exportPixelRatio() const
{
    const std::optional<QRectF> bounds = currentImageBounds();
    if (!bounds)
        return 1.0;
    if (image_.isNull() || !(bounds->width() > 0)) {
        qWarning().noquote() << "Failed to calculate pixel ratio: no decoded image or no displayed width";
        return 1.0;
    }
    const double pixelWidth = image_.width();
    const double ratio = pixelWidth / bounds->width();
    qInfo().noquote() << QStringLiteral("Export - Original width: %1, Display width: %2, Pixel Ratio: %3")
                             .arg(pixelWidth)
                             .arg(bounds->width())
                             .arg(ratio);
    return ratio;
}

QImage DrawingOverlay::renderExportImage() const
{
    if (image_.isNull())
        return {};
    // Painted onto the captured pixels themselves: nothing is resampled, so
    // wherever no annotation lies the export is the capture.
    QImage out = image_.convertToFormat(image_.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    out.setDevicePixelRatio(1.0);
    if (!isDrawingMode_ || _elements.isEmpty())
        return out;
    const double ratio = exportPixelRatio();
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(ratio, ratio);
    annotationPainter(false).paint(p, QSizeF(out.size()) / ratio);
    p.end();
    return out;
}

QCoro::Task<> DrawingOverlay::exportImageWithDrawings()
{
    const quint64 generation = ++exportGeneration_;
    // Nothing painted over the capture: its own bytes are the export, the
    // same pixels without a second encoding.
    if ((!isDrawingMode_ || _elements.isEmpty()) && !imageData_.isEmpty() && !image_.isNull()) {
        if (callbacks_.onImageExported)
            callbacks_.onImageExported(imageData_);
        co_return;
    }
    const QImage rendered = renderExportImage();
    if (rendered.isNull()) {
        qWarning().noquote() << "Error exporting image: there is no image to export";
        co_return;
    }
    // Encoding a large capture takes a good part of a second; the editor
    // stays responsive meanwhile.
    QPointer<DrawingOverlay> self(this);
    auto encoding = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> encoded = encoding->future();
    encoding->start();
    QThreadPool::globalInstance()->start([encoding, rendered] {
        encoding->addResult(platform::encodePng(rendered));
        encoding->finish();
    });
    ++exportsRunning_;
    const QByteArray png = co_await encoded;
    if (!self)
        co_return;
    --self->exportsRunning_;
    if (generation != self->exportGeneration_)
        co_return;
    if (png.isEmpty()) {
        qWarning().noquote() << "Error exporting image: PNG encoding failed";
        co_return;
    }
    if (self->callbacks_.onImageExported)
        self->callbacks_.onImageExported(png);
}

}  // namespace kestrum::app
