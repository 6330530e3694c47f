#include "core/theme/theme_manager.h"

#include "core/services/preference_keys.h"
#include "core/services/preferences_store.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSettings>

namespace kestrum::app {

namespace {

ThemeData makeTheme(Brightness brightness, QRgb window, QRgb background, QRgb card, QRgb large, QRgb body,
                    QRgb secondary)
{
    ThemeData t;
    t.brightness = brightness;
    t.primary = QColor::fromRgba(0xFF3B82F6);
    t.windowBackground = QColor::fromRgba(window);
    t.surface = QColor::fromRgba(window);
    t.background = QColor::fromRgba(background);
    t.card = QColor::fromRgba(card);
    t.textLarge = QColor::fromRgba(large);
    t.textBody = QColor::fromRgba(body);
    t.textSecondary = QColor::fromRgba(secondary);
    t.fontFamily = QStringLiteral("Inter");
    return t;
}

}  // namespace

const ThemeData& ThemeManager::lightTheme()
{
    static const ThemeData theme = makeTheme(Brightness::light, 0xFFF6F7F9, 0xFFEEF1F5, 0xFFFFFFFF, 0xFF1F2937,
                                             0xFF4B5563, 0xFF6B7280);
    return theme;
}

const ThemeData& ThemeManager::darkTheme()
{
    static const ThemeData theme = makeTheme(Brightness::dark, 0xFF1E1E2E, 0xFF141422, 0xFF272736, 0xFFE5E7EB,
                                             0xFFD1D5DB, 0xFF9CA3AF);
    return theme;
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
    co_return fromText(QSettings().value(prefs::themeMode).toString());
}

QCoro::Task<bool> ThemeManager::setThemeMode(ThemeMode mode)
{
    co_return PreferencesStore::setValue(QString::fromLatin1(prefs::themeMode), toText(mode));
}

Brightness ThemeManager::systemBrightness()
{
    // Qt 6.4 has no colour-scheme hint; a desktop palette whose text is lighter
    // than its windows is a dark one.
    const QPalette palette = QGuiApplication::palette();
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
    return system == Brightness::dark ? darkTheme() : lightTheme();
}

}  // namespace kestrum::app
