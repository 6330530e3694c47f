/*
 * Translates the theme mode between its enum, its stored text and the theme to show. Reads go
 * straight to QSettings and writes through PreferencesStore; nothing is cached, so each read sees
 * the stored value. To pick a theme, a caller passes the mode and the desktop's brightness to
 * themeFor, which uses the brightness for the system mode.
 */
#include "core/theme/theme_manager.h"

#include "core/services/preference_keys.h"
#include "core/services/preferences_store.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSettings>

namespace kestrum::app {

const ThemeData& ThemeManager::lightTheme()
{
    return ThemeData::light();
}

const ThemeData& ThemeManager::darkTheme()
{
    return ThemeData::dark();
}

QString ThemeManager::toText(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

// The comparison is case-sensitive, so "Dark" reads as system.
ThemeMode ThemeManager::fromText(const QString& text)
{
    if (text == QLatin1String("dark"))
        return ThemeMode::dark;
    if (text == QLatin1String("light"))
        return ThemeMode::light;
    return ThemeMode::system;
}

QCoro::Task<ThemeMode> ThemeManager::getThemeMode()
{
    // There is no co_await here: the settings are read without suspending.
    co_return fromText(QSettings().value(prefs::themeMode).toString());
}

QCoro::Task<bool> ThemeManager::setThemeMode(ThemeMode mode)
{
    // The result is false when the store could not make the change.
    co_return PreferencesStore::setValue(QString::fromLatin1(prefs::themeMode), toText(mode));
}

Brightness ThemeManager::systemBrightness()
{
    // Qt 6.4 has no colour-scheme hint; a desktop palette whose text is lighter
    // than its windows is a dark one.
    const QPalette palette = QGuiApplication::palette();
    // Equal lightness counts as light.
    return palette.color(QPalette::WindowText).lightness() > palette.color(QPalette::Window).lightness()
               ? Brightness::dark
               : Brightness::light;
}

const ThemeData& ThemeManager::themeFor(ThemeMode mode, Brightness system)
{
    switch (mode) {
    case ThemeMode::light:
        return lightTheme();
    case ThemeMode::dark:
        return darkTheme();
    case ThemeMode::system:
        break;
    }
    // Reached for the system mode, where the desktop's brightness decides.
    return system == Brightness::dark ? darkTheme() : lightTheme();
}

}  // namespace kestrum::app
