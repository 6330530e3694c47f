/*
 * Turns a theme into a style sheet and puts it, with the font, on Qt's tooltip label. styleTooltip
 * can be called repeatedly on the same widget, since it sets just what differs.
 */
#include "core/theme/tooltip_look.h"

#include <QWidget>

namespace kestrum::app {

QString tooltipStyleSheet(const ThemeData& theme)
{
    const bool dark = theme.brightness == Brightness::dark;
    const QString border = dark ? QStringLiteral("rgba(255, 255, 255, 36)") : QStringLiteral("rgba(0, 0, 0, 30)");
    // Style sheets know the tooltip label by the name QToolTip only.
    return QStringLiteral("QToolTip { color: %1; background-color: %2; border: 1px solid %3; border-radius: 6px; "
                          "padding: 4px 8px; }")
        .arg(theme.textLarge.name(QColor::HexRgb), theme.card.name(QColor::HexRgb), border);
}

bool styleTooltip(QWidget* widget, const ThemeData& theme, const QFont& font)
{
    // QTipLabel is private to Qt and has no public header, so it is recognised by class name.
    if (!widget || !widget->inherits("QTipLabel"))
        return false;
    const QString sheet = tooltipStyleSheet(theme);
    // Setting a style sheet restyles the widget even when the text is the same, so an unchanged
    // one is skipped.
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
    if (widget->font() != font)
        widget->setFont(font);
    return true;
}

}  // namespace kestrum::app
