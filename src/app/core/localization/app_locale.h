#pragma once

#include <QList>
#include <QLocale>
#include <QString>

namespace kestrum::app {

// A language and a country ("zh", "TW"); the country may be empty.
struct AppLocale {
    QString languageCode;
    QString countryCode;

    // "en_US", or just the language when there is no country.
    QString name() const;
    QLocale toQLocale() const;
    bool operator==(const AppLocale&) const = default;

    static AppLocale enUS() { return {QStringLiteral("en"), QStringLiteral("US")}; }
    static AppLocale zhCN() { return {QStringLiteral("zh"), QStringLiteral("CN")}; }
    static AppLocale zhTW() { return {QStringLiteral("zh"), QStringLiteral("TW")}; }
    // The locales the application has string tables for, in menu order.
    static const QList<AppLocale>& supported();
    static bool isSupported(const AppLocale& locale);
};

}  // namespace kestrum::app
