/*
 * Paints a button holding a single icon, with colours read from the theme at each paint. The
 * setters and the enter and leave handlers only record state and ask for a repaint; paintEvent
 * then layers the background, the focus ring and finally the icon, so the icon lies on top.
 */
#include "core/widgets/icon_button.h"

#include "core/theme/theme_data.h"
#include "core/widgets/elegant_dropdown_theme.h"

#include <QEvent>
#include <QPainter>

namespace kestrum::app {

IconButton::IconButton(MaterialIcon icon, Shape shape, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), shape_(shape)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void IconButton::setIcon(MaterialIcon icon)
{
    if (icon_ == icon)
        return;
    icon_ = icon;
    update();
}

void IconButton::setHighlighted(bool highlighted)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    update();
}

void IconButton::setIconSize(int size)
{
    iconSize_ = size;
    updateGeometry();
    update();
}

void IconButton::setOutlined(bool outlined)
{
    outlined_ = outlined;
    update();
}

// Leaves 8 pixels on each side of the icon: the default size of 20 gives a 36 × 36 button.
QSize IconButton::sizeHint() const { return {iconSize_ + 16, iconSize_ + 16}; }

void IconButton::paintEvent(QPaintEvent*)
{
    const ThemeData theme = ThemeData::of(this);
    const bool dark = theme.brightness == Brightness::dark;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel is taken off each side so that a one-pixel outline, centred on its path, stays
    // inside the widget and covers whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const auto drawShape = [&](const QRectF& r) {
        if (shape_ == Shape::circle)
            p.drawEllipse(r);
        else
            p.drawRoundedRect(r, 6, 6);
    };

    QColor iconColor = theme.textLarge;
    if (highlighted_) {
        p.setPen(Qt::NoPen);
        // Pressed is tested before hovered, since a button held down normally has the pointer over
        // it too.
        p.setBrush(isDown() ? theme.primary.darker(115) : hovered_ ? theme.primary.lighter(110) : theme.primary);
        drawShape(box);
        iconColor = Qt::white;
    } else {
        p.setPen(outlined_ ? QPen(dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 26), 1) : Qt::NoPen);
        p.setBrush(hovered_ || isDown() ? ElegantDropdownTheme::getItemHoverColor(theme)
                   : outlined_          ? theme.card
                                        : QColor(Qt::transparent));
        drawShape(box);
    }
    // Comes after both branches so that a disabled button loses the white icon as well as the
    // normal one.
    if (!isEnabled())
        iconColor = theme.textSecondary;
    if (hasFocus()) {
        // A primary-coloured ring could not be seen on the highlighted fill, which has that same
        // colour.
        p.setPen(QPen(highlighted_ ? QColor(Qt::white) : theme.primary, 1.5));
        p.setBrush(Qt::NoBrush);
        drawShape(box.adjusted(1.5, 1.5, -1.5, -1.5));
    }
    paintMaterialIcon(p, QRectF(rect()), icon_, iconSize_, iconColor);
}

bool IconButton::event(QEvent* event)
{
    // Setting a tooltip makes Qt send this event, so the accessible name follows each tooltip
    // change.
    if (event->type() == QEvent::ToolTipChange)
        setAccessibleName(toolTip());
    return QAbstractButton::event(event);
}

void IconButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace kestrum::app
