#pragma once

#include "core/theme/theme_data.h"

#include <QCoroTask>
#include <QString>

namespace kestrum::app {

enum class ThemeMode { system, light, dark };

// The two themes and the stored theme mode ("themeMode": "system", "light" or "dark").
class ThemeManager {
public:
    static const ThemeData& lightTheme();
    static const ThemeData& darkTheme();

    // Any stored value other than "light" or "dark", or none, reads as system.
    static QCoro::Task<ThemeMode> getThemeMode();
    static QCoro::Task<bool> setThemeMode(ThemeMode mode);

    static QString toText(ThemeMode mode);
    static ThemeMode fromText(const QString& text);

    // What the desktop prefers, as far as its palette tells.
    static Brightness systemBrightness();
    static const ThemeData& themeFor(ThemeMode mode, Brightness system);
};

}  // namespace kestrum::app
