/*
 * Builds the locale name that QLocale is constructed from, and checks support by comparing
 * language and country against one fixed list, built on first use.
 */
#include "core/localization/app_locale.h"

namespace kestrum::app {

QString AppLocale::name() const
{
    return countryCode.isEmpty() ? languageCode : languageCode + QLatin1Char('_') + countryCode;
}

QLocale AppLocale::toQLocale() const { return QLocale(name()); }

const QList<AppLocale>& AppLocale::supported()
{
    static const QList<AppLocale> locales{enUS(), zhCN(), zhTW()};
    return locales;
}

bool AppLocale::isSupported(const AppLocale& locale) { return supported().contains(locale); }

}  // namespace kestrum::app
