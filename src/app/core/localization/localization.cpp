/*
 * Loads JSON string tables into a key-to-text map, finds the map that applies to a widget, and
 * picks the locale to load. LocalizationDelegate::load awaits Localization::load on a fresh
 * object; that call goes through loadTable to loadFile, where the parsing happens. Choosing the
 * locale is separate: getSavedLocale reads the settings and falls back on the system locale, which
 * systemLocaleFor reduces to enUS, zhCN or zhTW.
 */
#include "core/localization/localization.h"

#include "core/services/preference_keys.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QWidget>

namespace kestrum::app {

namespace {

// A member that is not text is kept in its text form.
QString textOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Fifteen significant digits keep short decimals as written: 0.1 gives "0.1" and 3.0 gives
        // "3".
        return QString::number(value.toDouble(), 'g', 15);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

}  // namespace

Localization Localization::of(const QWidget* context)
{
    // The walk starts at context itself, so a scope widget finds its own localization; a null
    // context skips the loop.
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (const auto* scope = dynamic_cast<const LocalizationScope*>(w))
            return scope->localization();
    }
    return {};
}

QString Localization::translate(const QString& key) const { return texts_.value(key, key); }

QString Localization::assetPath(const AppLocale& locale)
{
    return QStringLiteral(":/assets/localization/") + locale.languageCode + QLatin1Char('_') + locale.countryCode +
           QStringLiteral(".json");
}

bool Localization::loadTable(const AppLocale& locale) { return loadFile(assetPath(locale)); }

bool Localization::loadFile(const QString& path)
{
    // Cleared before the file is opened, so a failed load cannot leave the texts of the previous
    // locale behind.
    texts_.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Localization: cannot read string table" << path << "-" << file.errorString();
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // An array at the top level parses without error, so the object check is needed as well.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning().noquote() << "Localization: string table" << path << "is not a JSON object"
                             << (error.error != QJsonParseError::NoError ? "- " + error.errorString() : QString());
        return false;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        texts_.insert(it.key(), textOf(it.value()));
    return true;
}

QCoro::Task<> Localization::load(AppLocale locale)
{
    // The result is dropped: after a failed read the task still completes normally, with empty
    // texts.
    loadTable(locale);
    co_return;
}

QCoro::Task<AppLocale> Localization::getSavedLocale()
{
    QSettings settings;
    const QVariant follow = settings.value(prefs::followSystemLocale);
    // A missing flag counts as following the system; a stored language matters only once the flag
    // is stored as false.
    if (!follow.isValid() || follow.toBool())
        co_return getSystemLocale();
    const QVariant language = settings.value(prefs::languageCode);
    if (!language.isValid())
        co_return getSystemLocale();
    const AppLocale saved{language.toString(), settings.value(prefs::countryCode).toString()};
    co_return AppLocale::isSupported(saved) ? saved : getSystemLocale();
}

AppLocale Localization::getSystemLocale() { return systemLocaleFor(QLocale::system()); }

AppLocale Localization::systemLocaleFor(const QLocale& locale)
{
    return systemLocaleFor(QLocale::languageToCode(locale.language()), QLocale::territoryToCode(locale.territory()),
                           QLocale::scriptToCode(locale.script()));
}

AppLocale Localization::systemLocaleFor(const QString& language, const QString& country, const QString& script)
{
    // The order of these tests decides mixed cases: zh with HK and Hans gives zhCN, because Hans
    // is tested before the country HK, while zh with CN and Hant also gives zhCN. With SG, Hant
    // gives zhTW and no script gives zhCN.
    if (language != QLatin1String("zh"))
        return AppLocale::enUS();
    if (country == QLatin1String("CN"))
        return AppLocale::zhCN();
    if (script == QLatin1String("Hans"))
        return AppLocale::zhCN();
    if (country == QLatin1String("TW") || country == QLatin1String("HK"))
        return AppLocale::zhTW();
    if (script == QLatin1String("Hant"))
        return AppLocale::zhTW();
    return AppLocale::zhCN();
}

QCoro::Task<Localization> LocalizationDelegate::load(AppLocale locale) const
{
    Localization localization;
    co_await localization.load(locale);
    co_return localization;
}

}  // namespace kestrum::app
