/*
 * Paints a rounded background and outline behind one child widget; the active flag only changes
 * the colours, which come from the theme on each paint.
 */
#include "core/widgets/rounded_box.h"

#include "core/theme/theme_data.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kestrum::app {

RoundedBox::RoundedBox(QWidget* content, qreal radius, QWidget* parent)
    : QWidget(parent), content_(content), radius_(radius)
{
    auto* layout = new QHBoxLayout(this);
    // One pixel on each side keeps the child off the outline.
    layout->setContentsMargins(1, 1, 1, 1);
    content->setParent(this);
    layout->addWidget(content);
    setFocusProxy(content);
}

void RoundedBox::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    update();
}

void RoundedBox::paintEvent(QPaintEvent*)
{
    const ThemeData theme = ThemeData::of(this);
    const bool dark = theme.brightness == Brightness::dark;
    QColor fill = theme.card;
    QColor outline = dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 26);
    if (active_) {
        fill = theme.primary;
        fill.setAlphaF(dark ? 0.28f : 0.14f);
        outline = theme.primary;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(outline, 1));
    p.setBrush(fill);
    // The half-pixel inset puts the 1-pixel pen on pixel centres: 100 pixels wide, the path runs
    // from 0.5 to 99.5 and nothing is clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

}  // namespace kestrum::app
