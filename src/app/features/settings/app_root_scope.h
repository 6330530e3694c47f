#pragma once

#include "core/localization/app_locale.h"
#include "core/theme/theme_manager.h"

#include <QCoroTask>

class QWidget;

namespace kestrum::app {

// Implemented by the application's root (MyApp): what the settings page
// changes there at once. An overlay window has no such root.
class AppRootScope {
public:
    virtual ~AppRootScope() = default;

    // The root above context, or nullptr.
    static AppRootScope* of(const QWidget* context);
    // Removes every entry of the preferences store.
    static QCoro::Task<> clearAllPreferences();

    // Neither writes the preferences; the caller does.
    virtual void setThemeMode(ThemeMode mode) = 0;
    virtual void setLocale(const AppLocale& locale) = 0;
    // Reloads the theme mode, then the locale, from the preferences.
    virtual QCoro::Task<> resetAppState() = 0;
};

}  // namespace kestrum::app
