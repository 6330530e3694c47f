#pragma once

#include "core/localization/app_locale.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

class QWidget;

namespace kestrum::app {

// The translated texts of one locale. Until a table is loaded (or when it could
// not be read) every key translates to itself.
class Localization {
public:
    Localization() = default;
    explicit Localization(QHash<QString, QString> texts) : texts_(std::move(texts)) {}

    // The localization that the nearest LocalizationScope above context holds,
    // or an empty one when there is none.
    static Localization of(const QWidget* context);

    QString translate(const QString& key) const;
    QString translate(const char* key) const { return translate(QString::fromLatin1(key)); }

    // Reads the string table of locale afresh and replaces the texts.
    QCoro::Task<> load(AppLocale locale);
    // The synchronous core of load(); returns whether the table was read. A
    // missing or malformed table logs one line and leaves the texts empty.
    bool loadTable(const AppLocale& locale);
    bool loadFile(const QString& path);

    bool isEmpty() const { return texts_.isEmpty(); }
    const QHash<QString, QString>& texts() const { return texts_; }

    // ":/assets/localization/en_US.json"
    static QString assetPath(const AppLocale& locale);

    // The locale chosen in the settings when it is supported, else the system's.
    static QCoro::Task<AppLocale> getSavedLocale();
    static AppLocale getSystemLocale();
    // The rules behind getSystemLocale(), from a preferred locale's parts
    // (language "zh", country "HK", script "Hant").
    static AppLocale systemLocaleFor(const QString& language, const QString& country, const QString& script);
    static AppLocale systemLocaleFor(const QLocale& locale);

private:
    QHash<QString, QString> texts_;
};

// Implemented by the widget that holds the application's current localization.
class LocalizationScope {
public:
    virtual ~LocalizationScope() = default;
    virtual const Localization& localization() const = 0;
};

// Plugs the string tables into the application root: a fresh Localization for
// every locale the root switches to.
class LocalizationDelegate {
public:
    bool isSupported(const AppLocale& locale) const { return AppLocale::isSupported(locale); }
    QCoro::Task<Localization> load(AppLocale locale) const;
    // A new delegate never forces a reload; each locale change loads anyway.
    bool shouldReload(const LocalizationDelegate&) const { return false; }
};

}  // namespace kestrum::app
