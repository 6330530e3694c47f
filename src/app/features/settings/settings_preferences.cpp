/*
 * Keeps the language choice in the preferences and converts it to and from the language list's
 * text values. Reading goes from the stored keys to a LocaleChoice, and an answer from the list
 * goes through parseLanguageAnswer to storeLocaleChoice. The flag for following the system decides
 * whether the saved codes count.
 */
#include "features/settings/settings_preferences.h"

#include "core/localization/localization.h"
#include "core/services/preference_keys.h"
#include "core/services/preferences_store.h"

#include <QSettings>

namespace kestrum::app {

LocaleChoice loadLocaleChoice()
{
    const LocaleChoice system{true, Localization::getSystemLocale()};
    QSettings settings;
    const QVariant follow = settings.value(prefs::followSystemLocale);
    // A missing flag means following the system, so saved codes without a stored false flag are
    // ignored.
    if (!follow.isValid() || follow.toBool())
        return system;
    const QVariant language = settings.value(prefs::languageCode);
    if (!language.isValid())
        return system;
    const AppLocale saved{language.toString(), settings.value(prefs::countryCode).toString()};
    if (!AppLocale::isSupported(saved))
        return system;
    return {false, saved};
}

void storeLocaleChoice(const std::optional<AppLocale>& locale)
{
    const auto key = [](const char* name) { return QString::fromLatin1(name); };
    if (!locale)
        PreferencesStore::update({key(prefs::languageCode), key(prefs::countryCode)},
                                 {{key(prefs::followSystemLocale), true}});
    else
        PreferencesStore::update({}, {{key(prefs::languageCode), locale->languageCode},
                                      {key(prefs::countryCode), locale->countryCode},
                                      {key(prefs::followSystemLocale), false}});
}

QString localeChoiceValue(const LocaleChoice& choice)
{
    if (choice.followsSystem)
        return QString::fromLatin1(kFollowSystemValue);
    return choice.locale.languageCode + QLatin1Char('_') + choice.locale.countryCode;
}

std::optional<std::optional<AppLocale>> parseLanguageAnswer(const QVariant& answer)
{
    if (!answer.isValid() || answer.isNull())
        return std::nullopt;
    const QString value = answer.toString();
    // Tested before the split, because "system" has no underscore and would be rejected as a
    // single part. "zh_TW" splits into "zh" and "TW", while "zh" or "zh_Hant_TW" gives one or
    // three parts and returns nullopt.
    if (value == QLatin1String(kFollowSystemValue))
        return std::optional<AppLocale>();
    const QStringList parts = value.split(QLatin1Char('_'));
    if (parts.size() != 2)
        return std::nullopt;
    return std::optional<AppLocale>(AppLocale{parts.at(0), parts.at(1)});
}

}  // namespace kestrum::app
