#pragma once

#include "features/editor/drawing_element.h"

#include <QObject>
#include <QPointF>

namespace kestrum::app {

class AnnotationDocument;
class AnnotationViewport;
class InteractionMixin;
class MosaicMixin;
class TextEditingMixin;

// What the editor's gestures and editing keys do, once a view has recognised
// them: a tap down, a tap (a press and release that did not become a drag),
// the three steps of a drag, hovering, Delete and Escape. It combines the
// pointer interaction with the inline text and the mosaic strokes; positions
// are the view's logical pixels. No widgets.
class EditorGestures : public QObject {
    Q_OBJECT
public:
    EditorGestures(AnnotationDocument& document, const AnnotationViewport& viewport, InteractionMixin& interaction,
                   TextEditingMixin& text, MosaicMixin& mosaic);

    void tapDown(QPointF position);
    void tap();
    void panStart(QPointF position);
    void panUpdate(QPointF position);
    // True when the drag drew a new annotation (rather than moving,
    // resizing, or nothing).
    bool panEnd();
    // True when the cursor for what lies under the pointer changed.
    bool hover(QPointF position);
    // The pointer left the view: the plain cursor; true when it changed.
    bool leave();

    // Removes the selected annotation as one undoable step; false when none is selected.
    bool deleteSelection();
    // Closes an open text (keeping it), else clears the selection; false when
    // there was neither.
    bool escape();

signals:
    // The user clicked an annotation: the tool bar shows its kind, width and colour.
    void elementPicked(const kestrum::app::DrawingElement& element);

private:
    DrawingElementList absoluteElements() const;

    AnnotationDocument& document_;
    const AnnotationViewport& viewport_;
    InteractionMixin& interaction_;
    TextEditingMixin& text_;
    MosaicMixin& mosaic_;
};

}  // namespace kestrum::app
