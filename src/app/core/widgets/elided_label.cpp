/*
 * Draws one line of text, shortened to the widget's current width each time it paints. The full
 * text is kept, so widening the widget brings the hidden part back.
 */
#include "core/widgets/elided_label.h"

#include <QPainter>

namespace kestrum::app {

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent)
{
    // An ignored width policy lets a layout make the label narrower than its text; the height
    // stays at one font line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text)
{
    if (text_ == text)
        return;
    text_ = text;
    setToolTip(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

QString ElidedLabel::displayedText() const { return fontMetrics().elidedText(text_, Qt::ElideMiddle, width()); }

void ElidedLabel::setColorRole(QPalette::ColorRole role)
{
    role_ = role;
    update();
}

QSize ElidedLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()}; }

QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(role_));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, displayedText());
}

}  // namespace kestrum::app
