/*
 * Paints a one-pixel translucent line down the middle of the widget, light on a dark theme and
 * dark on a light one.
 */
#include "core/widgets/vertical_divider.h"

#include "core/theme/theme_data.h"

#include <QPainter>

namespace kestrum::app {

VerticalDivider::VerticalDivider(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void VerticalDivider::paintEvent(QPaintEvent*)
{
    const ThemeData theme = ThemeData::of(this);
    const QColor line = theme.brightness == Brightness::dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 36);
    QPainter p(this);
    const int x = width() / 2;
    const int inset = height() / 5;
    p.fillRect(QRect(x, inset, 1, height() - 2 * inset), line);
}

}  // namespace kestrum::app
