#include "core/services/update_checker.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QSettings>
#include <QVersionNumber>
#include <QXmlStreamReader>

namespace kestrum::app {

QString UpdateChecker::defaultFeedUrl()
{
    return QStringLiteral("https://updates.kestrum.invalid/releases/Kestrum/appcast.xml");
}

QUrl UpdateChecker::configuredFeedUrl()
{
    const QString configured = QSettings().value(QStringLiteral("update_feed_url")).toString();
    const QUrl url(configured, QUrl::StrictMode);
    if (!configured.isEmpty() && url.isValid() && url.scheme() == QLatin1String("https"))
        return url;
    return QUrl(defaultFeedUrl());
}

UpdateChecker& UpdateChecker::instance()
{
    static UpdateChecker* shared = new UpdateChecker(QCoreApplication::instance());
    return *shared;
}

UpdateChecker::UpdateChecker(QObject* parent) : QObject(parent) {}

void UpdateChecker::checkForUpdatesInBackground()
{
    QNetworkRequest request(feedUrl_);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = network_.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qInfo().noquote() << "UpdateChecker: update check failed:" << reply->errorString();
            emit finished(false, {});
            return;
        }
        const QString newest = newestVersion(reply->readAll());
        const bool available = !newest.isEmpty() && isNewer(newest, QCoreApplication::applicationVersion());
        qInfo().noquote() << "UpdateChecker: newest version" << (newest.isEmpty() ? QStringLiteral("unknown") : newest)
                          << (available ? "(update available)" : "(up to date)");
        emit finished(available, newest);
    });
}

QString UpdateChecker::newestVersion(const QByteArray& appcast)
{
    QXmlStreamReader xml(appcast);
    QString newest;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        QString version;
        if (xml.name() == QLatin1String("enclosure"))
            version = xml.attributes().value(QLatin1String("sparkle:version")).toString();
        else if (xml.name() == QLatin1String("version"))
            version = xml.readElementText();
        if (!version.isEmpty() && (newest.isEmpty() || isNewer(version, newest)))
            newest = version;
    }
    return xml.hasError() ? QString() : newest;
}

bool UpdateChecker::isNewer(const QString& a, const QString& b)
{
    return QVersionNumber::compare(QVersionNumber::fromString(a), QVersionNumber::fromString(b)) > 0;
}

}  // namespace kestrum::app
