#pragma once

#include "core/localization/app_locale.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace kestrum::app {

// The language the settings show: the system's, or one the user chose.
struct LocaleChoice {
    bool followsSystem = true;
    AppLocale locale;

    bool operator==(const LocaleChoice&) const = default;
};

// The language list's value for "follow the system".
inline constexpr const char* kFollowSystemValue = "system";

// The stored choice: a supported saved locale, else following the system
// (with the system-derived locale).
LocaleChoice loadLocaleChoice();
// Stores a chosen locale, or (nullopt) following the system, which removes
// the saved codes.
void storeLocaleChoice(const std::optional<AppLocale>& locale);
// The language list's value for a choice: "system" or "zh_TW".
QString localeChoiceValue(const LocaleChoice& choice);

// What an answer of the language list asks for: nothing to do (nullopt),
// following the system (a nullopt inside), or a locale.
std::optional<std::optional<AppLocale>> parseLanguageAnswer(const QVariant& answer);

}  // namespace kestrum::app
