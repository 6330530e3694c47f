#pragma once

#include "features/editor/annotation_document.h"
#include "features/editor/annotation_export.h"
#include "features/editor/annotation_viewport.h"
#include "features/editor/drawing_layer_cache.h"
#include "features/editor/editor_gestures.h"
#include "features/editor/interaction_mixin.h"
#include "features/editor/mosaic_mixin.h"
#include "features/editor/surface_text_field.h"
#include "features/editor/text_editing_mixin.h"
#include "features/editor/uncompressed_pointer_motion.h"

#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestrum::app {

class DrawingPainter;

// The annotation editor's view: the document's image stretched over the whole
// widget, its annotations painted over it while a tool is selected (drawing
// mode), and the pointer and keyboard input routed to the editing gestures.
// The document holds what is edited; the view measures where the image is
// shown, paints, shows the inline text field and the cursor, and reports to
// the dashboard: changes of the image, undo and redo availability, and the
// configuration of a clicked annotation.
class DrawingOverlay : public QWidget, private AnnotationViewport {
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
    const QImage& image() const { return document_.image(); }
    void setDrawingMode(bool on);
    bool isDrawingMode() const { return document_.isDrawingMode(); }
    // The tool by its identifier ("rectangle", "circle", "arrow", "draw",
    // "mosaic", "text"), as the tool bar names it; anything else draws nothing.
    void setSelectedTool(const std::optional<QString>& tool);
    std::optional<QString> selectedTool() const;
    void setStrokeStyle(int strokeWidth, const QColor& strokeColor);
    // Rounds the corners of the image (and clips the annotations with it).
    void setCornerRadius(double radius);
    // Replaces the clock that tells double clicks apart (milliseconds).
    void setClock(std::function<qint64()> now);

    void undo();
    void redo();
    bool canUndo() const { return document_.canUndo(); }
    bool canRedo() const { return document_.canRedo(); }
    void clearAllAnnotations();
    // Removes the selected element as one undoable step.
    bool deleteSelectedElement();
    // Renders and encodes the annotated image, and hands it to onImageExported.
    // The encoding runs off the GUI thread; an export that a later one
    // overtakes hands over nothing, so the last change always wins.
    QCoro::Task<> exportImageWithDrawings();
    bool isExporting() const { return exporter_.isExporting(); }
    // The annotated image at full resolution, as exported (not encoded).
    QImage renderExportImage() const;
    // Image width ÷ displayed width; 1 before the image has been laid out.
    double exportPixelRatio() const;

    AnnotationDocument& document() { return document_; }
    const AnnotationDocument& document() const { return document_; }
    const DrawingElementList& elements() const { return document_.elements(); }
    // The elements converted to this widget's coordinates.
    DrawingElementList absoluteElements() const;
    std::optional<QRectF> currentImageBounds() const;
    InteractionMixin& interaction() { return interaction_; }
    const InteractionMixin& interaction() const { return interaction_; }
    TextEditingMixin& textEditing() { return text_; }
    MosaicMixin& mosaic() { return mosaic_; }
    const CommandHistory& history() const { return document_.history(); }
    // The inline text field; it exists once a text has been opened.
    InlineTextField* textField() const { return textField_.field(); }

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
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // AnnotationViewport
    std::optional<QRectF> imageBounds() const override { return currentImageBounds(); }
    QImage renderSurface() const override;
    void openTextField(QPointF position, const QString& text, const InlineTextStyle& style, bool selectAll) override;
    void closeTextField() override;
    QString textFieldContent() const override;
    std::optional<double> textFieldWrapWidth() const override { return textField_.wrapWidth(); }

    void _notifyUndoRedoState();
    void _drawingComplete();
    void _syncElementConfig(const DrawingElement& element);
    std::optional<QRectF> _getCurrentImageBounds() const;
    void _updateImageBounds();
    void rebuild();
    void press(QMouseEvent* event);
    void _followEveryMotionWhileDrawing();
    void paintImage(QPainter& painter, const QRectF& target) const;
    DrawingPainter displayPainter() const;

    Callbacks callbacks_;
    AnnotationDocument document_;
    MosaicMixin mosaic_;
    InteractionMixin interaction_;
    TextEditingMixin text_;
    SurfaceTextField textField_;
    EditorGestures gestures_;
    AnnotationExporter exporter_;

    mutable QPixmap scaled_;
    // The finished annotations rasterised over the image between frames.
    DrawingLayerCache layers_;
    // Focus that came from the keyboard shows a ring; a click to draw does not.
    bool keyboardFocus_ = false;
    double cornerRadius_ = 0;
    std::optional<QRectF> _imageBounds;
    std::optional<QRectF> _lastValidImageBounds;

    // The press that may become a tap or a drag, and where the drag last was.
    std::optional<QPointF> pressPosition_;
    bool dragging_ = false;
    QPointF lastDragPosition_;
    // Held while the editor is shown for drawing.
    std::optional<UncompressedPointerMotion> everyMotion_;
};

}  // namespace kestrum::app
