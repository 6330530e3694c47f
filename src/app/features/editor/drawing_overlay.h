#pragma once

#include "features/editor/command_history.h"
#include "features/editor/drawing_element.h"
#include "features/editor/drawing_layer_cache.h"
#include "features/editor/inline_text_field.h"
#include "features/editor/interaction_mixin.h"
#include "features/editor/mosaic_mixin.h"
#include "features/editor/text_editing_mixin.h"

#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kestrum::app {

class DrawingPainter;

// The annotation editor: the captured image stretched over the whole widget,
// the annotations painted over it while a tool is selected (drawing mode),
// and the pointer and keyboard input that creates, selects, moves, resizes
// and deletes them. It owns the element list (relative to the image), the
// undo history and the text and mosaic working state.
//
// Its export is rendered from the captured image itself at the image's own
// pixel size: away from annotations the result is the captured image pixel
// for pixel, and annotations are scaled by image width ÷ displayed width.
class DrawingOverlay : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        // After every change of what the annotated image shows: an element
        // added, moved, resized or deleted, a text saved, undo and redo.
        std::function<void()> onDrawingComplete;
        std::function<void(QByteArray)> onImageExported;
        // After the frame in which the history changed.
        std::function<void(bool canUndo, bool canRedo)> onUndoRedoStateChanged;
        // The kind, width and colour of an element the user clicked.
        std::function<void(QString tool, int strokeWidth, QColor strokeColor)> onElementConfigSync;
    };

    explicit DrawingOverlay(QWidget* parent = nullptr);
    ~DrawingOverlay() override;

    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
    // The decoded image and the bytes it came from.
    void setImage(const QImage& image, const QByteArray& imageData = {});
    const QImage& image() const { return image_; }
    void setDrawingMode(bool on);
    bool isDrawingMode() const { return isDrawingMode_; }
    void setSelectedTool(std::optional<QString> tool);
    const std::optional<QString>& selectedTool() const { return selectedTool_; }
    void setStrokeStyle(int strokeWidth, const QColor& strokeColor);
    // Rounds the corners of the image (and clips the annotations with it).
    void setCornerRadius(double radius);
    // Replaces the clock that tells double clicks apart (milliseconds).
    void setClock(std::function<qint64()> now);

    void undo();
    void redo();
    bool canUndo() const { return _commandHistory.canUndo(); }
    bool canRedo() const { return _commandHistory.canRedo(); }
    void clearAllAnnotations();
    // Removes the selected element as one undoable step.
    bool deleteSelectedElement();
    // Renders and encodes the annotated image, and hands it to onImageExported.
    // The encoding runs off the GUI thread; an export that a later one
    // overtakes hands over nothing, so the last change always wins.
    QCoro::Task<> exportImageWithDrawings();
    bool isExporting() const { return exportsRunning_ > 0; }
    // The annotated image at full resolution, as exported (not encoded).
    QImage renderExportImage() const;
    // Image width ÷ displayed width; 1 before the image has been laid out.
    double exportPixelRatio() const;

    const DrawingElementList& elements() const { return _elements; }
    // The elements converted to this widget's coordinates.
    DrawingElementList absoluteElements() const;
    std::optional<QRectF> currentImageBounds() const;
    InteractionMixin& interaction() { return interaction_; }
    const InteractionMixin& interaction() const { return interaction_; }
    TextEditingMixin& textEditing() { return *text_; }
    MosaicMixin& mosaic() { return mosaic_; }
    const CommandHistory& history() const { return _commandHistory; }

    // The gestures, as the pointer delivers them (absolute positions).
    void _handleTapDown(QPointF position);
    void _handleTap();
    void _handlePanStart(QPointF position);
    void _handlePanUpdate(QPointF position);
    void _handlePanEnd();
    void _handleHover(QPointF position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void _executeCommand(std::unique_ptr<DrawingCommand> command);
    void _notifyUndoRedoState();
    void _syncElementConfig(const DrawingElement& element);
    void _drawingComplete();
    std::optional<QRectF> _getCurrentImageBounds() const;
    void _updateImageBounds();
    void rebuild();
    void press(QMouseEvent* event);
    void paintImage(QPainter& painter, const QRectF& target) const;
    DrawingPainter annotationPainter(bool forDisplay) const;
    QImage renderSurface() const;

    Callbacks callbacks_;
    QImage image_;
    QByteArray imageData_;
    mutable QPixmap scaled_;
    // The finished annotations rasterised over the image between frames.
    DrawingLayerCache layers_;
    // Counts exports started; only the latest one reports.
    quint64 exportGeneration_ = 0;
    int exportsRunning_ = 0;
    // Focus that came from the keyboard shows a ring; a click to draw does not.
    bool keyboardFocus_ = false;
    bool isDrawingMode_ = false;
    std::optional<QString> selectedTool_;
    int strokeWidth_ = 4;
    QColor strokeColor_ = QColor(0xFFF44336);
    double cornerRadius_ = 0;

    DrawingElementList _elements;
    CommandHistory _commandHistory;
    std::optional<QRectF> _imageBounds;
    std::optional<QRectF> _lastValidImageBounds;
    std::function<qint64()> clock_;
    MosaicMixin mosaic_;
    InteractionMixin interaction_;
    std::unique_ptr<TextEditingMixin> text_;

    // The press that may become a tap or a drag.
    std::optional<QPointF> pressPosition_;
    bool dragging_ = false;
};

}  // namespace kestrum::app
