/*
 * Runs the shared UpdateChecker against a local HTTP server that misbehaves in a chosen way, and
 * judges the result by the finished signal and the captured log. Tests create a FeedServer per
 * mode, and check() points the checker at it, starts a background check and waits for the signal.
 * The server has no thread of its own, so it answers only while that wait lets events run. Because
 * the checker is a single instance, check() puts the default limits back before it returns.
 */
#include "core/services/update_checker.h"
#include "support/log_capture.h"
#include "support/qt_wait.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

using kestrum::app::UpdateChecker;
using kestrum::test::LogCapture;
using kestrum::test::waitUntil;

namespace {

// A feed server on the loopback interface that answers every request in one
// of a few ill-behaved ways.
class FeedServer : public QObject {
public:
    enum class Mode { appcast, flood, trickle, notFound };

    explicit FeedServer(Mode mode) : mode_(mode)
    {
        // No port is given, so the system picks a free one and url() reads it back.
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several pending connections, so the queue is drained.
            while (QTcpSocket* socket = server_.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        });
    }
    QUrl url(const QString& userInfo = {}) const
    {
        QUrl url(QStringLiteral("http://127.0.0.1:%1/releases/Kestrum/appcast.xml").arg(server_.serverPort()));
        if (!userInfo.isEmpty())
            url.setUserInfo(userInfo);
        return url;
    }
    qint64 sent() const { return sent_; }

private:
    void answer(QTcpSocket* socket)
    {
        if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        // Later reads on the same socket must not start a second answer, which would add another
        // flood or timer.
        socket->setProperty("answered", true);
        switch (mode_) {
        case Mode::appcast: {
            // The line break inside the version is the bait: logged raw, it would start a new line
            // with "forged".
            const QByteArray body = "<rss><channel><item><version>99.0\nforged</version></item></channel></rss>";
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            break;
        }
        case Mode::notFound:
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            break;
        case Mode::flood: {
            // No length announced; the data never ends.
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            // A chunk is added only while less than 1 MiB is queued, so the endless reply never
            // holds more than 1.25 MiB in memory here.
            const auto more = [this, socket] {
                if (socket->bytesToWrite() < (1 << 20)) {
                    socket->write(QByteArray(256 * 1024, 'x'));
                    sent_ += 256 * 1024;
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
            break;
        }
        case Mode::trickle: {
            // At one byte every 100 ms the announced 100000 bytes would take 10000 seconds. Data
            // keeps arriving, so a timeout that only watches for silence would not fire.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
            auto* drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write("<"); });
            drip->start(100);
            break;
        }
        }
    }

    Mode mode_;
    QTcpServer server_;
    qint64 sent_ = 0;
};

// Runs one check against the server; the finished signal's arguments.
QList<QVariant> check(const QUrl& url, int timeoutMs = 10000, qint64 maxBytes = UpdateChecker::kMaxReplyBytes)
{
    UpdateChecker& checker = UpdateChecker::instance();
    checker.setFeedUrl(url);
    checker.setLimits(timeoutMs, maxBytes);
    // The spy exists before the check starts, so even an immediate signal is recorded.
    QSignalSpy spy(&checker, &UpdateChecker::finished);
    checker.checkForUpdatesInBackground();
    // The wait is far longer than the time limits used here. If it runs out, the empty list
    // returned below fails the callers that check its size.
    EXPECT_TRUE(waitUntil([&] { return !spy.isEmpty(); }, 60000));
    checker.setLimits(UpdateChecker::kTimeoutMs, UpdateChecker::kMaxReplyBytes);
    return spy.isEmpty() ? QList<QVariant>() : spy.first();
}

}  // namespace

TEST(UpdateChecker, AnEndlessReplyIsCutOffAtTheSizeLimit)
{
    FeedServer server(FeedServer::Mode::flood);
    LogCapture log;
    const QList<QVariant> result = check(server.url());
    ASSERT_EQ(result.size(), 2);
    EXPECT_FALSE(result.at(0).toBool());
    // The flood ends only when the client stops reading, and the default limit of 1 MiB is in
    // force. The count of one also rules out a second report of the same failure.
    EXPECT_EQ(log.countContaining("UpdateChecker: update check failed: reply larger than 1048576 bytes"), 1)
        << log.lines().join('\n').toStdString();
}

TEST(UpdateChecker, ATricklingServerMeetsTheDeadline)
{
    FeedServer server(FeedServer::Mode::trickle);
    LogCapture log;
    const QList<QVariant> result = check(server.url(), 1500);
    ASSERT_EQ(result.size(), 2);
    EXPECT_FALSE(result.at(0).toBool());
    EXPECT_EQ(log.countContaining("UpdateChecker: update check failed: no complete reply within 1500 ms"), 1)
        << log.lines().join('\n').toStdString();
}

TEST(UpdateChecker, LogsNeitherCredentialsNorForgedLines)
{
    // A 404 takes the failure path and a valid feed the success path, as each may log different
    // text.
    for (const auto mode : {FeedServer::Mode::notFound, FeedServer::Mode::appcast}) {
        FeedServer server(mode);
        LogCapture log;
        check(server.url(QStringLiteral("user:s3cret")));
        const QString all = log.lines().join('\n');
        EXPECT_FALSE(all.contains("s3cret")) << all.toStdString();
        // Catches a URL that lost its password but kept the user name.
        EXPECT_FALSE(all.contains("user@")) << all.toStdString();
        EXPECT_TRUE(log.contains("UpdateChecker: checking " + server.url().toString())) << all.toStdString();
        for (const QString& line : log.lines())
            EXPECT_FALSE(line.contains('\n')) << line.toStdString();
    }
}
