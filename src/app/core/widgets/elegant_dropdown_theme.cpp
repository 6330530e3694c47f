/*
 * Computes the two menu colours that depend on the theme's brightness instead of one of its colour
 * fields. Both are translucent, so the background shows through.
 */
#include "core/widgets/elegant_dropdown_theme.h"

namespace kestrum::app {

QColor ElegantDropdownTheme::getItemHoverColor(const ThemeData& theme)
{
    QColor color = theme.brightness == Brightness::dark ? QColor(0x61, 0x61, 0x61) : QColor(0xEE, 0xEE, 0xEE);
    color.setAlphaF(theme.brightness == Brightness::dark ? 0.5f : 0.7f);
    return color;
}

QColor ElegantDropdownTheme::getMenuBorderColor(const ThemeData& theme)
{
    return theme.brightness == Brightness::dark ? QColor(255, 255, 255, 24) : QColor(0, 0, 0, 20);
}

}  // namespace kestrum::app
