#include "features/editor/text_editing_mixin.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "features/editor/annotation_text_layout.h"
#include "features/editor/drawing_command.h"
#include "features/editor/coordinate_transformer.h"
#include "features/editor/inline_text_field.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kestrum::app {

int InlineTextStyle::fontSize() const { return annotationFontSize(sizeCode); }

QFont InlineTextStyle::font() const { return annotationFont(sizeCode); }

TextEditingMixin::TextEditingMixin(QWidget* surface, Host host) : surface_(surface), host_(std::move(host))
{
    if (surface_)
        surface_->installEventFilter(this);
}

TextEditingMixin::~TextEditingMixin()
{
    // Closing the field below must not commit into an editor that is going away.
    _isEditingText = false;
    if (field_)
        delete field_.data();
}

std::optional<qsizetype> TextEditingMixin::currentEditingTextIndex() const
{
    return _isEditingText ? _editingTextIndex : std::nullopt;
}

InlineTextStyle TextEditingMixin::getInlineTextStyle() const
{
    if (_editingTextIndex && host_.getElements) {
        const DrawingElementList& elements = host_.getElements();
        if (*_editingTextIndex >= 0 && *_editingTextIndex < elements.size()) {
            const DrawingElement& e = elements.at(*_editingTextIndex);
            return {e.strokeWidth(), e.strokeColor()};
        }
    }
    return {host_.currentStrokeWidth ? host_.currentStrokeWidth() : 4,
            host_.currentStrokeColor ? host_.currentStrokeColor() : QColor(Qt::red)};
}

void TextEditingMixin::startInlineTextEditing(QPointF position)
{
    if (_isEditingText)
        saveCurrentText();
    _openField(position, QString(), std::nullopt);
}

void TextEditingMixin::startEditingExistingText(qsizetype index, const DrawingElement& element)
{
    if (_isEditingText)
        saveCurrentText();
    const QPointF corner = CoordinateTransformer::relativeToAbsolute(element.startPoint(), currentBounds());
    _openField(corner - textOffset, element.text().value_or(QString()), index);
    if (field_)
        field_->selectAll();
}

std::optional<QRectF> TextEditingMixin::currentBounds() const
{
    return host_.currentImageBounds ? host_.currentImageBounds() : std::nullopt;
}

void TextEditingMixin::_openField(QPointF position, const QString& text, std::optional<qsizetype> index)
{
    _isEditingText = true;
    _textEditPosition = position;
    _editingTextIndex = index;
    _textControllerText = text;
    if (!surface_)
        return;
    if (!field_) {
        field_ = new InlineTextField(surface_);
        connect(field_, &InlineTextField::submitted, this, &TextEditingMixin::saveCurrentText);
        connect(field_, &InlineTextField::focusLost, this, [this] {
            if (_isEditingText)
                saveCurrentText();
        });
        connect(field_, &QTextEdit::textChanged, this, [this] {
            if (_isEditingText && field_)
                _textControllerText = field_->content();
        });
    }
    field_->setAccessibleName(Localization::of(surface_).translate(l10n::text));
    const InlineTextStyle style = getInlineTextStyle();
    field_->setTextStyle(style.sizeCode, style.color);
    field_->move(static_cast<int>(std::lround(position.x())), static_cast<int>(std::lround(position.y())));
    field_->setMaximumFieldWidth(_maximumFieldWidth());
    field_->setContent(text);
    field_->show();
    field_->raise();
    field_->setFocus(Qt::OtherFocusReason);
    // Once the field is laid out and shown, the window may hand the focus
    // elsewhere first; ask again after this turn of the event loop.
    QTimer::singleShot(0, field_, [field = field_] {
        if (field && field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
    });
    if (host_.rebuild)
        host_.rebuild();
}

int TextEditingMixin::_maximumFieldWidth() const
{
    if (!surface_ || !_textEditPosition)
        return minimumMaximumWidth;
    const QWidget* window = surface_->window();
    const double x = surface_->mapTo(window, _textEditPosition->toPoint()).x();
    return std::max(minimumMaximumWidth, static_cast<int>(std::floor(window->width() - x - rightMargin)));
}

QRectF TextEditingMixin::getCurrentTextEditorRect() const
{
    if (!_textEditPosition)
        return QRectF();
    const InlineTextStyle style = getInlineTextStyle();
    const QSizeF size =
        paintedText(_textControllerText.isEmpty() ? QStringLiteral(" ") : _textControllerText, style.sizeCode)
            .size();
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
    if (field_)
        _textControllerText = field_->content();
    const QString text = _textControllerText.trimmed();
    const InlineTextStyle style = getInlineTextStyle();
    const QSizeF measured = paintedText(text, style.sizeCode).size();
    const QPointF corner = CoordinateTransformer::absoluteToRelative(*_textEditPosition + textOffset, currentBounds());
    const std::optional<qsizetype> index = _editingTextIndex;

    // Closed before the list changes, so that the painter shows the new record
    // and a focus change caused by closing cannot commit a second time.
    _closeField();

    if (index) {
        if (host_.getElements) {
            DrawingElementList& elements = host_.getElements();
            if (*index >= 0 && *index < elements.size()) {
                const DrawingElement& old = elements.at(*index);
                // Emptying a text never deletes it: the old text stays.
                if (!text.isEmpty() && text != old.text().value_or(QString())) {
                    elements[*index] = old.copyWith({.startPoint = corner,
                                                     .endPoint = corner,
                                                     .text = text,
                                                     .textWidth = measured.width(),
                                                     .textHeight = measured.height()});
                }
            }
        }
        if (host_.onDrawingComplete)
            host_.onDrawingComplete();
    } else if (!text.isEmpty()) {
        const int sizeCode = host_.currentStrokeWidth ? host_.currentStrokeWidth() : style.sizeCode;
        const QColor color = host_.currentStrokeColor ? host_.currentStrokeColor() : style.color;
        const DrawingElement element(DrawingType::text, corner, corner, sizeCode, color,
                                     {.text = text,
                                      .hasTextBorder = false,
                                      .textWidth = measured.width(),
                                      .textHeight = measured.height()});
        if (host_.executeCommand && host_.getElements)
            host_.executeCommand(std::make_unique<AddElementCommand>(host_.getElements, element));
        if (host_.onDrawingComplete)
            host_.onDrawingComplete();
    }
    if (host_.rebuild)
        host_.rebuild();
}

void TextEditingMixin::_closeField()
{
    _isEditingText = false;
    _textEditPosition.reset();
    _editingTextIndex.reset();
    if (field_) {
        const bool hadFocus = field_->hasFocus();
        field_->hide();
        // The keyboard goes back to the surface rather than to a random control.
        if (hadFocus && surface_ && surface_->focusPolicy() != Qt::NoFocus)
            surface_->setFocus(Qt::OtherFocusReason);
    }
}

bool TextEditingMixin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == surface_ && event->type() == QEvent::MouseButtonPress && _isEditingText)
        maybeCommitTextAt(static_cast<QMouseEvent*>(event)->position());
    return QObject::eventFilter(watched, event);
}

}  // namespace kestrum::app
