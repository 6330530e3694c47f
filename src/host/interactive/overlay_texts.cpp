/*
 * Looks a key up in JSON tables from the Qt resources, reading them afresh on each call, so a
 * changed default locale takes effect at the next lookup.
 */
#include "host/interactive/overlay_texts.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace kestrum::host {

namespace {

QJsonObject table(const QString& name)
{
    QFile file(QStringLiteral(":/assets/localization/") + name + QStringLiteral(".json"));
    // An unreadable or malformed table becomes an empty object, which sends the lookup on.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

QString overlayText(const char* key)
{
    const QString k = QString::fromLatin1(key);
    for (const QString& name : {QLocale().name(), QStringLiteral("en_US")}) {
        const QJsonValue text = table(name).value(k);
        if (text.isString())
            return text.toString();
    }
    return k;
}

}  // namespace kestrum::host
