#include "features/editor/inline_text_field.h"

#include "features/editor/annotation_text_layout.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kestrum::app {

InlineTextField::InlineTextField(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::NoWrap);
    setTabChangesFocus(true);
    setCursorWidth(cursorWidth);
    // The document's default margin would shift the text away from the offset set by border and
    // padding.
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    connect(this, &QTextEdit::textChanged, this, [this] {
        applyLineHeight();
        fitToContent();
    });
    setTextStyle(sizeCode_, color_);
}

void InlineTextField::setTextStyle(int sizeCode, const QColor& color)
{
    sizeCode_ = sizeCode;
    color_ = color;
    setFont(annotationFont(sizeCode));
    document()->setDefaultFont(annotationFont(sizeCode));
    // Each paragraph in the direction of its own script, a right-to-left one
    // aligned right, as the painter lays it out. The document decides this
    // itself rather than through block formats, which would enter the
    // field's undo history. (A change of the widget's layout direction
    // resets the option; each text opened sets it again.)
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setAlignment(Qt::AlignLeft);
    document()->setDefaultTextOption(option);
    // The colour goes into the style sheet as well: style sheets of the
    // windows around the field would otherwise decide it. The outline doubles
    // as the focus ring, since the field has the focus while it is open.
    setStyleSheet(QStringLiteral("QTextEdit { border: %1px solid #2196F3; border-radius: 2px;"
                                 " background: transparent; padding: %2px %3px; color: %4; }")
                      .arg(border)
                      .arg(verticalOffset)
                      .arg(horizontalPadding)
                      .arg(color.name(QColor::HexArgb)));
    QPalette p = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Text, color);
        p.setColor(group, QPalette::Base, Qt::transparent);
    }
    setPalette(p);
    applyLineHeight();
    fitToContent();
}

void InlineTextField::setContent(const QString& text)
{
    // Turning undo off clears the history, so Undo cannot bring back the text of a previously
    // edited annotation. The line height is applied before it is turned on again, so that
    // formatting is not an undo step either.
    document()->setUndoRedoEnabled(false);
    setPlainText(text);
    applyLineHeight();
    document()->setUndoRedoEnabled(true);
    fitToContent();
}

void InlineTextField::setMaximumFieldWidth(int width)
{
    maximumWidth_ = width;
    fitToContent();
}

std::optional<double> InlineTextField::wrapWidth() const
{
    if (!wrapping_)
        return std::nullopt;
    return lineWrapColumnOrWidth();
}

void InlineTextField::applyLineHeight()
{
    // Every line one font size high, with the baseline where the painter puts it.
    if (adjusting_)
        return;
    const qreal height = annotationFontSize(sizeCode_);
    bool needed = false;
    // Looks for the first block with a different height. Returning when there is none avoids a
    // format edit on each keystroke.
    for (QTextBlock block = document()->begin(); block.isValid() && !needed; block = block.next()) {
        const QTextBlockFormat f = block.blockFormat();
        needed = f.lineHeightType() != QTextBlockFormat::FixedHeight || f.lineHeight() != height;
    }
    if (!needed)
        return;
    adjusting_ = true;
    QTextBlockFormat format;
    format.setLineHeight(height, QTextBlockFormat::FixedHeight);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    // Joins the formatting to the edit that caused it, so a single Undo takes back both the typing
    // and the line height.
    all.joinPreviousEditBlock();
    all.mergeBlockFormat(format);
    all.endEditBlock();
    adjusting_ = false;
}

bool InlineTextField::documentBreaksLines() const
{
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.layout() && block.layout()->lineCount() > 1)
            return true;
    }
    return false;
}

void InlineTextField::fitToContent()
{
    if (adjusting_)
        return;
    adjusting_ = true;
    const int chrome = 2 * (border + horizontalPadding);
    const int widest = std::max(maximumWidth_, minimumSize);
    // While a line still breaks at the widest width, the field stays that
    // wide and only its height follows the document: no second layout of a
    // long text for every key.
    if (wrapping_ && lineWrapColumnOrWidth() == widest - chrome - cursorWidth) {
        const qreal textHeight = document()->size().height();
        if (documentBreaksLines()) {
            setFixedSize(widest, std::max(static_cast<int>(std::ceil(textHeight)) + 2 * (border + verticalOffset),
                                          minimumSize));
            horizontalScrollBar()->setValue(0);
            verticalScrollBar()->setValue(0);
            adjusting_ = false;
            return;
        }
    }
    const QString text = toPlainText();
    const QSizeF natural = paintedText(text.isEmpty() ? QStringLiteral(" ") : text, sizeCode_).size();
    const int wanted = static_cast<int>(std::ceil(natural.width())) + chrome + cursorWidth;
    int width = std::clamp(wanted, minimumSize, widest);
    // Lines always have a fixed width, so that right-to-left paragraphs have
    // an edge to align to: the text's own width (a whole number of pixels,
    // which it fits), or the widest the field may be, where it wraps.
    wrapping_ = wanted > widest;
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setLineWrapColumnOrWidth(wrapping_ ? widest - chrome - cursorWidth : static_cast<int>(std::ceil(natural.width())));
    const qreal textHeight = wrapping_ ? document()->size().height() : natural.height();
    const int height = std::max(static_cast<int>(std::ceil(textHeight)) + 2 * (border + verticalOffset), minimumSize);
    setFixedSize(width, height);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    adjusting_ = false;
}

void InlineTextField::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        emit submitted();
        return;
    }
    if (enter) {
        // A new block rather than QTextEdit's own line separator, because applyLineHeight checks
        // and formats whole blocks.
        textCursor().insertBlock();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void InlineTextField::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    // The field's own context menu takes the focus for a moment; that is no commit.
    if (event->reason() != Qt::PopupFocusReason)
        emit focusLost();
}

}  // namespace kestrum::app
