/*
 * Fetches a release feed over the network, picks the highest version in it and compares that with
 * the running application. A check ends in the reply's finished handler, which emits finished()
 * with the outcome whether the request succeeded, failed or was cut short. The size limit and the
 * deadline both stop a request through one helper, which notes the reason before aborting so that
 * the handler can report it.
 */
#include "core/services/update_checker.h"

#include "platform/log_text.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QSettings>
#include <QTimer>
#include <QVersionNumber>
#include <QXmlStreamReader>

#include <memory>
#include <utility>

namespace kestrum::app {

QString UpdateChecker::defaultFeedUrl()
{
    return QStringLiteral("https://updates.kestrum.invalid/releases/Kestrum/appcast.xml");
}

QUrl UpdateChecker::configuredFeedUrl()
{
    const QString configured = QSettings().value(QStringLiteral("update_feed_url")).toString();
    const QUrl url(configured, QUrl::StrictMode);
    // An empty, malformed or non-https setting falls back to the default feed.
    if (!configured.isEmpty() && url.isValid() && url.scheme() == QLatin1String("https"))
        return url;
    return QUrl(defaultFeedUrl());
}

UpdateChecker& UpdateChecker::instance()
{
    static UpdateChecker* shared = new UpdateChecker(QCoreApplication::instance());
    return *shared;
}

UpdateChecker::UpdateChecker(QObject* parent) : QObject(parent)
{
    // A request still running at exit is aborted rather than left to finish.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &UpdateChecker::abortPending);
}

void UpdateChecker::abortPending()
{
    if (pending_)
        pending_->abort();
}

void UpdateChecker::checkOncePerRun()
{
    // exchange() returns the old value: false on the first call, which goes on, and true on later
    // ones.
    if (std::exchange(askedThisRun_, true))
        return;
    checkForUpdatesInBackground();
}

void UpdateChecker::checkForUpdatesInBackground()
{
    const QUrl url = feedUrl_;
    qInfo().noquote() << QStringLiteral("UpdateChecker: checking ") + platform::logSafeUrl(url);
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs_);
    QNetworkReply* reply = network_.get(request);
    pending_ = reply;

    // What has arrived so far, and why the request was cut short, if it was.
    struct Progress {
        QByteArray body;
        QString abortReason;
    };
    // Shared by the handlers below, which outlive this function.
    auto progress = std::make_shared<Progress>();
    const qint64 limit = maxReplyBytes_;
    const auto cut = [reply, progress](const QString& reason) {
        // Only the first reason counts. It is stored before abort(), because aborting makes the
        // reply emit finished(), whose handler looks for it.
        if (progress->abortReason.isEmpty()) {
            progress->abortReason = reason;
            reply->abort();
        }
    };
    // One deadline for the whole request; the transfer timeout alone never
    // fires while a server trickles a byte now and then.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [cut, ms = timeoutMs_] {
        cut(QStringLiteral("no complete reply within %1 ms").arg(ms));
    });
    deadline->start(timeoutMs_);
    // Refuses an oversized reply before its body arrives; a server may leave the length out, so
    // readyRead counts the bytes as well.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cut, limit] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit)
            cut(QStringLiteral("reply larger than %1 bytes").arg(limit));
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, progress, cut, limit] {
        // Reads at most one byte past the limit, enough to notice the excess: with a limit of 100
        // and 60 bytes held, up to 41 are read, and a total of 101 is cut.
        progress->body += reply->read(limit + 1 - progress->body.size());
        if (progress->body.size() > limit)
            cut(QStringLiteral("reply larger than %1 bytes").arg(limit));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, progress, url] {
        // Deleted later because the reply is still emitting its signal; the deadline timer is its
        // child and goes with it.
        reply->deleteLater();
        // A later check may have replaced pending_, and its reply must stay abortable.
        if (pending_ == reply)
            pending_ = nullptr;
        // Tested before error(), since an aborted reply also carries an error, with a less useful
        // text.
        if (!progress->abortReason.isEmpty()) {
            qInfo().noquote() << QStringLiteral("UpdateChecker: update check failed: ") + progress->abortReason;
            emit finished(false, {});
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            // Qt's text names the URL as requested, credentials and all.
            QString error = reply->errorString();
            for (const QString& form : {url.toString(), QString::fromUtf8(url.toEncoded())})
                error.replace(form, url.toDisplayString(QUrl::RemoveUserInfo));
            // If the password still shows in some other form, only the error number is logged. The
            // emptiness test matters because every string contains the empty one.
            if (!url.password().isEmpty() && error.contains(url.password()))
                error = QStringLiteral("network error %1").arg(int(reply->error()));
            qInfo().noquote() << QStringLiteral("UpdateChecker: update check failed: ") + platform::logSafe(error);
            emit finished(false, {});
            return;
        }
        progress->body += reply->read(maxReplyBytes_ + 1 - progress->body.size());
        const QString newest = newestVersion(progress->body);
        const bool available = !newest.isEmpty() && isNewer(newest, QCoreApplication::applicationVersion());
        qInfo().noquote() << QStringLiteral("UpdateChecker: newest version ") +
                                 (newest.isEmpty() ? QStringLiteral("unknown") : platform::logSafe(newest)) +
                                 (available ? QStringLiteral(" (update available)") : QStringLiteral(" (up to date)"));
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
        // The version may be an attribute of the enclosure or an element of its own; name() leaves
        // out the prefix, so a prefixed version element matches too.
        if (xml.name() == QLatin1String("enclosure"))
            version = xml.attributes().value(QLatin1String("sparkle:version")).toString();
        else if (xml.name() == QLatin1String("version"))
            version = xml.readElementText();
        if (!version.isEmpty() && (newest.isEmpty() || isNewer(version, newest)))
            newest = version;
    }
    // A malformed or truncated feed yields nothing, even if versions were read before the error.
    return xml.hasError() ? QString() : newest;
}

bool UpdateChecker::isNewer(const QString& a, const QString& b)
{
    // Compares number by number, not as text: 1.10 is newer than 1.9. A suffix is ignored, so
    // "1.3-beta" is not newer than "1.3".
    return QVersionNumber::compare(QVersionNumber::fromString(a), QVersionNumber::fromString(b)) > 0;
}

}  // namespace kestrum::app
