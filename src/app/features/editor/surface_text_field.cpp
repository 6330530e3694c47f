/*
 * Shows one inline text field on top of a surface widget and passes its result to a text-editing
 * object. The field is created by the first open, then hidden by close and reused by later opens.
 * Submitting, losing focus or pressing the mouse on the surface each asks the connected
 * TextEditingMixin to save, so commitsTo has to come before any of these can have an effect.
 */
#include "features/editor/surface_text_field.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "features/editor/inline_text_field.h"
#include "features/editor/text_editing_mixin.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kestrum::app {

SurfaceTextField::SurfaceTextField(QWidget* surface) : surface_(surface)
{
    if (surface_)
        surface_->installEventFilter(this);
}

SurfaceTextField::~SurfaceTextField()
{
    // Closing the field below must not commit into an editor that is going away.
    text_ = nullptr;
    if (field_) {
        field_->disconnect(this);
        delete field_.data();
    }
}

// Keeps only the address, so text must outlive this object or its last use of it.
void SurfaceTextField::commitsTo(TextEditingMixin& text) { text_ = &text; }

void SurfaceTextField::open(QPointF position, const QString& text, const InlineTextStyle& style, bool selectAll)
{
    if (!surface_)
        return;
    if (!field_) {
        field_ = new InlineTextField(surface_);
        connect(field_, &InlineTextField::submitted, this, [this] {
            if (text_)
                text_->saveCurrentText();
        });
        // Hiding a focused field also takes its focus away, so this signal can follow a submit;
        // the isEditingText check skips the save when no text is open.
        connect(field_, &InlineTextField::focusLost, this, [this] {
            if (text_ && text_->isEditingText())
                text_->saveCurrentText();
        });
    }
    field_->setAccessibleName(Localization::of(surface_).translate(l10n::text));
    field_->setTextStyle(style.sizeCode, style.color);
    field_->move(static_cast<int>(std::lround(position.x())), static_cast<int>(std::lround(position.y())));
    int widest = maximumFieldWidth(position);
    // Rebuilds the outer width from the text width so that lines break where they did before: 187
    // gives 187 + 10 + 2 = 199, from which the field subtracts the same 12. The window limit still
    // wins if it is smaller.
    if (style.wrapWidth) {
        const int chrome = 2 * (InlineTextField::border + InlineTextField::horizontalPadding);
        const int kept = static_cast<int>(std::ceil(*style.wrapWidth)) + chrome + InlineTextField::cursorWidth;
        widest = std::min(widest, kept);
    }
    field_->setMaximumFieldWidth(widest);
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
    if (selectAll)
        field_->selectAll();
}

void SurfaceTextField::close()
{
    if (!field_)
        return;
    // Read before hide(), which would clear the focus.
    const bool hadFocus = field_->hasFocus();
    field_->hide();
    // The keyboard goes back to the surface rather than to a random control.
    if (hadFocus && surface_ && surface_->focusPolicy() != Qt::NoFocus)
        surface_->setFocus(Qt::OtherFocusReason);
}

// Still returns the last text after close, since the field is only hidden.
QString SurfaceTextField::content() const { return field_ ? field_->content() : QString(); }

std::optional<double> SurfaceTextField::wrapWidth() const
{
    return field_ ? field_->wrapWidth() : std::nullopt;
}

// Needs a non-null surface_, which open checks first. Near the window's right edge the lower bound
// wins, even if the field then crosses the margin.
int SurfaceTextField::maximumFieldWidth(QPointF position) const
{
    const QWidget* window = surface_->window();
    const double x = surface_->mapTo(window, position.toPoint()).x();
    return std::max(TextEditingMixin::minimumMaximumWidth,
                    static_cast<int>(std::floor(window->width() - x - TextEditingMixin::rightMargin)));
}

bool SurfaceTextField::eventFilter(QObject* watched, QEvent* event)
{
    // Commits before the surface handles the press, which is passed on rather than consumed.
    if (watched == surface_ && event->type() == QEvent::MouseButtonPress && text_ && text_->isEditingText())
        text_->maybeCommitTextAt(static_cast<QMouseEvent*>(event)->position());
    return QObject::eventFilter(watched, event);
}

}  // namespace kestrum::app
