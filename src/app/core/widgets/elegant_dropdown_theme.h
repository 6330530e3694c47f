#pragma once

#include "core/theme/theme_data.h"

#include <QColor>

namespace kestrum::app {

// The colours of drop-down menus, derived from the application theme.
struct ElegantDropdownTheme {
    // The background of the item under the pointer.
    static QColor getItemHoverColor(const ThemeData& theme);
    static QColor getHintColor(const ThemeData& theme) { return theme.textSecondary; }
    static QColor getMenuColor(const ThemeData& theme) { return theme.card; }
    static QColor getCheckColor(const ThemeData& theme) { return theme.primary; }
    static QColor getTextColor(const ThemeData& theme) { return theme.textLarge; }
    // The thin outline around an open menu.
    static QColor getMenuBorderColor(const ThemeData& theme);
};

}  // namespace kestrum::app
