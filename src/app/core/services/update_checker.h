#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

namespace kestrum::app {

// Looks for a newer release in an appcast feed, in the background. It only
// logs what it finds; a failing or slow feed never affects the application.
// The whole request has one deadline and the reply a size limit (an appcast
// is a small document), so a hostile or broken server can neither hold the
// check open nor fill the memory.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 10000;
    static constexpr qint64 kMaxReplyBytes = 1 << 20;
    static QString defaultFeedUrl();
    // The "update_feed_url" preference, or the default.
    static QUrl configuredFeedUrl();

    static UpdateChecker& instance();

    void setFeedUrl(const QUrl& url) { feedUrl_ = url; }
    QUrl feedUrl() const { return feedUrl_; }
    void setLimits(int timeoutMs, qint64 maxReplyBytes)
    {
        timeoutMs_ = timeoutMs;
        maxReplyBytes_ = maxReplyBytes;
    }

    // Returns at once; the result arrives as finished().
    void checkForUpdatesInBackground();
    // The same, unless this process has already asked once: the main window
    // may be built more than once, and one look per run is enough.
    void checkOncePerRun();
    bool isChecking() const { return pending_ != nullptr; }
    bool hasAskedThisRun() const { return askedThisRun_; }

    // The newest version in an appcast document, or empty.
    static QString newestVersion(const QByteArray& appcast);
    // Whether version a is newer than b (dotted numbers).
    static bool isNewer(const QString& a, const QString& b);

signals:
    void finished(bool updateAvailable, const QString& version);

private:
    explicit UpdateChecker(QObject* parent);
    // A reply still open when the application ends is abandoned while Qt's
    // network thread is still working on it; cut it short while the event
    // loop can still tidy up after it.
    void abortPending();

    QNetworkAccessManager network_;
    QPointer<QNetworkReply> pending_;
    bool askedThisRun_ = false;
    QUrl feedUrl_;
    int timeoutMs_ = kTimeoutMs;
    qint64 maxReplyBytes_ = kMaxReplyBytes;
};

}  // namespace kestrum::app
