/*
 * Carries a text from the opening of its field to the document element it becomes. Both start
 * methods save a text still open and then go through _openField, which records the position and
 * index and has the viewport show the field; saveCurrentText reads the field back, closes it, and
 * then changes or adds an element. The index decides which: set, it names the element being
 * edited; empty, the text is new. The field's corner is held in absolute coordinates and elements
 * in relative ones, so opening an existing text and saving both convert and apply textOffset.
 */
#include "features/editor/text_editing_mixin.h"

#include "features/editor/annotation_document.h"
#include "features/editor/annotation_text_layout.h"
#include "features/editor/coordinate_transformer.h"

#include <algorithm>

namespace kestrum::app {

int InlineTextStyle::fontSize() const { return annotationFontSize(sizeCode); }

QFont InlineTextStyle::font() const { return annotationFont(sizeCode); }

TextEditingMixin::TextEditingMixin(AnnotationDocument& document, AnnotationViewport& viewport)
    : document_(document), viewport_(viewport)
{
}

std::optional<qsizetype> TextEditingMixin::currentEditingTextIndex() const
{
    // Empty both when no field is open and while a new text is typed, since a new text has no
    // index.
    return _isEditingText ? _editingTextIndex : std::nullopt;
}

// The element being edited supplies its own stroke width, used as the size code, and colour; a new
// text, or an index outside the list, takes the document's current ones.
InlineTextStyle TextEditingMixin::getInlineTextStyle() const
{
    if (_editingTextIndex) {
        const DrawingElementList& elements = document_.elements();
        if (*_editingTextIndex >= 0 && *_editingTextIndex < elements.size()) {
            const DrawingElement& e = elements.at(*_editingTextIndex);
            return {e.strokeWidth(), e.strokeColor()};
        }
    }
    return {document_.strokeWidth(), document_.strokeColor()};
}

void TextEditingMixin::startInlineTextEditing(QPointF position)
{
    // _openField overwrites the position and index, so what was typed in an open field has to be
    // saved first.
    if (_isEditingText)
        saveCurrentText();
    _openField(position, QString(), std::nullopt);
}

void TextEditingMixin::startEditingExistingText(qsizetype index, const DrawingElement& element)
{
    if (_isEditingText)
        saveCurrentText();
    const QPointF corner = CoordinateTransformer::relativeToAbsolute(element.startPoint(), viewport_.imageBounds());
    // The reverse of the shift made on saving: a text at absolute (105, 53) opens its field at
    // (100, 50), and saving adds (5, 3) again.
    _openField(corner - textOffset, element.text().value_or(QString()), index);
}

void TextEditingMixin::_openField(QPointF position, const QString& text, std::optional<qsizetype> index)
{
    _isEditingText = true;
    _textEditPosition = position;
    _editingTextIndex = index;
    // getInlineTextStyle reads _editingTextIndex, so the index must be set by now, or an existing
    // text would open in the document's current style.
    InlineTextStyle style = getInlineTextStyle();
    if (index && *index >= 0 && *index < document_.elements().size()) {
        // Saving stores a measured width even for a text that never wrapped, so the width is
        // passed on only if the text really breaks lines at it.
        const std::optional<double>& width = document_.elements().at(*index).textWidth();
        if (width && paintedText(text, style.sizeCode, width).wraps())
            style.wrapWidth = width;
    }
    viewport_.openTextField(position, text, style, index.has_value());
    document_.setEditingTextIndex(index);
}

QRectF TextEditingMixin::getCurrentTextEditorRect() const
{
    if (!_textEditPosition)
        return QRectF();
    const InlineTextStyle style = getInlineTextStyle();
    const QString content = viewport_.textFieldContent();
    // An empty field is measured as a single space.
    const QSizeF size =
        paintedText(content.isEmpty() ? QStringLiteral(" ") : content, style.sizeCode, viewport_.textFieldWrapWidth())
            .size();
    // A text of 50 by 18 gives 60 by 24; one of 6 by 10 is raised to the minimum of 20 by 20.
    return QRectF(*_textEditPosition,
                  QSizeF(std::max(size.width() + 8 + 2, 20.0), std::max(size.height() + 4 + 2, 20.0)));
}

void TextEditingMixin::maybeCommitTextAt(QPointF position)
{
    if (_isEditingText && _textEditPosition && !getCurrentTextEditorRect().contains(position))
        saveCurrentText();
}

void TextEditingMixin::saveCurrentText()
{
    if (!_isEditingText || !_textEditPosition)
        return;
    // Text of nothing but spaces counts as empty: it adds no element and leaves an existing one
    // unchanged.
    const QString text = viewport_.textFieldContent().trimmed();
    const InlineTextStyle style = getInlineTextStyle();
    // A text the field wrapped keeps the field's width, and with it its line breaks.
    const QSizeF measured = paintedText(text, style.sizeCode, viewport_.textFieldWrapWidth()).size();
    const QPointF corner =
        CoordinateTransformer::absoluteToRelative(*_textEditPosition + textOffset, viewport_.imageBounds());
    // Copied because _closeField clears the member; the style and corner above also depend on
    // state it resets.
    const std::optional<qsizetype> index = _editingTextIndex;

    // Closed before the list changes, so that the view shows the new record
    // and a focus change caused by closing cannot commit a second time.
    _closeField();

    if (index) {
        const DrawingElementList& elements = document_.elements();
        if (*index >= 0 && *index < elements.size()) {
            const DrawingElement& old = elements.at(*index);
            // Emptying a text never deletes it: the old text stays.
            if (!text.isEmpty() && text != old.text().value_or(QString())) {
                document_.modifyElement(*index, old.copyWith({.startPoint = corner,
                                                              .endPoint = corner,
                                                              .text = text,
                                                              .textWidth = measured.width(),
                                                              .textHeight = measured.height()}));
                return;
            }
        }
        // Reached when the text is unchanged or emptied, or its index lies outside the list; no
        // element is modified.
        document_.reportEdited();
    } else if (!text.isEmpty()) {
        document_.addElement(DrawingElement(DrawingType::text, corner, corner, document_.strokeWidth(),
                                            document_.strokeColor(),
                                            {.text = text,
                                             .hasTextBorder = false,
                                             .textWidth = measured.width(),
                                             .textHeight = measured.height()}));
    }
}

void TextEditingMixin::_closeField()
{
    // The state is cleared before the viewport closes the field, so a commit set off by that
    // returns at the first check in saveCurrentText.
    _isEditingText = false;
    _textEditPosition.reset();
    _editingTextIndex.reset();
    document_.setEditingTextIndex(std::nullopt);
    viewport_.closeTextField();
}

}  // namespace kestrum::app
