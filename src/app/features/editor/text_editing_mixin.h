#pragma once

#include "features/editor/annotation_viewport.h"
#include "features/editor/drawing_element.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace kestrum::app {

class AnnotationDocument;

// Typing text annotations in place. A small field opens on the view at a
// clicked position (or over an existing text), grows with its content and is
// turned into a text element when it is committed: by Enter, by a press on
// the surface outside it, by the loss of focus, or by opening another field.
// A new text, and every change of an existing one, is one step in the
// history. No widgets: the view
// shows the field (AnnotationViewport) and reports its commits here.
class TextEditingMixin {
public:
    // From the field's corner to the text's corner: outline plus padding
    // across, outline plus offset down.
    static constexpr QPointF textOffset{5, 3};
    // The field never reaches closer than this to the window's right edge…
    static constexpr int rightMargin = 20;
    // …but may always grow to at least this width.
    static constexpr int minimumMaximumWidth = 100;

    TextEditingMixin(AnnotationDocument& document, AnnotationViewport& viewport);
    TextEditingMixin(const TextEditingMixin&) = delete;
    TextEditingMixin& operator=(const TextEditingMixin&) = delete;

    void startInlineTextEditing(QPointF position);
    void startEditingExistingText(qsizetype index, const DrawingElement& element);
    void saveCurrentText();
    // Commits when a press at position lies outside the open field.
    void maybeCommitTextAt(QPointF position);
    QRectF getCurrentTextEditorRect() const;
    InlineTextStyle getInlineTextStyle() const;

    bool isEditingText() const { return _isEditingText; }
    std::optional<QPointF> textEditPosition() const { return _textEditPosition; }
    // The index of the text open in the field, while one is.
    std::optional<qsizetype> currentEditingTextIndex() const;

private:
    void _openField(QPointF position, const QString& text, std::optional<qsizetype> index);
    void _closeField();

    AnnotationDocument& document_;
    AnnotationViewport& viewport_;
    bool _isEditingText = false;
    std::optional<QPointF> _textEditPosition;
    std::optional<qsizetype> _editingTextIndex;
};

}  // namespace kestrum::app
