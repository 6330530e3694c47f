/*
 * Runs the portal client, and the screenshot classes built on it, against a small portal served on
 * a private message bus. The fixture starts the bus daemon, exports the portal from a second
 * thread and gives the client the daemon's address, so the user's own session bus is not involved.
 * Each test tells the portal how to answer, sends a request that blocks the test thread, and
 * checks the result or the exact error text. The portal's answers and its record of calls are
 * shared between the two threads and guarded by one lock.
 */
#include "platform/wayland/portal/portal_client.h"
#include "platform/wayland/portal/portal_screenshot_grabber.h"
#include "platform/wayland/portal/screenshot_portal.h"
#include "support/qt_wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace kestrum::platform::wayland::portal {
namespace {

using namespace std::chrono_literals;

const QString kServiceName = QStringLiteral("org.kestrum.test.Portal");

// How the test portal answers the next Screenshot call.
struct Answer {
    // respond sends the Response signal with code and results, stayQuiet returns a request path
    // but never signals, and refuse replies to the call with a D-Bus error. Only respond uses the
    // other two fields.
    enum Kind { respond, stayQuiet, refuse } kind = respond;
    uint code = 0;
    QVariantMap results;
};

// A portal's Screenshot interface on a bus of the test's own, answering as
// told: the Response goes out before the method's reply, as a portal may
// send it, so only a client that listened before calling hears it.
class TestScreenshotPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    Q_PROPERTY(uint version READ version)
public:
    explicit TestScreenshotPortal(QDBusConnection connection) : connection_(std::move(connection)) {}

    // Exported as a D-Bus property, which is where the version 2 expected from describe() comes
    // from.
    uint version() const { return 2; }

    // Drops queued answers too, so leftovers of an earlier step cannot be served before the new
    // standing answer.
    void setAnswer(Answer answer)
    {
        std::lock_guard guard(lock_);
        answer_ = std::move(answer);
        queued_.clear();
    }
    // Answers for the next calls, in order, before the standing one.
    void queueAnswers(std::vector<Answer> answers)
    {
        std::lock_guard guard(lock_);
        queued_ = std::move(answers);
    }
    int calls() const
    {
        std::lock_guard guard(lock_);
        return calls_;
    }
    QVariantMap lastOptions() const
    {
        std::lock_guard guard(lock_);
        return lastOptions_;
    }

public slots:
    // Runs on the service thread. Qt fills in the trailing QDBusMessage itself; it is not a D-Bus
    // argument, and the slot needs it for the caller's bus name and for the error reply.
    QDBusObjectPath Screenshot(const QString& parentWindow, const QVariantMap& options, const QDBusMessage& message)
    {
        Answer answer;
        {
            // The lock covers only the choice of the answer and the bookkeeping. It is released
            // before anything is sent, so the test thread can read calls() and lastOptions()
            // meanwhile.
            std::lock_guard guard(lock_);
            answer = answer_;
            if (!queued_.empty()) {
                answer = queued_.front();
                queued_.erase(queued_.begin());
            }
            lastOptions_ = options;
            ++calls_;
        }
        // Builds the request path the client has to predict. A caller named ":1.42" loses its
        // colon and has its dots replaced, giving "1_42", so with the token "kestrum_x" the path
        // ends in "request/1_42/kestrum_x".
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        switch (answer.kind) {
        case Answer::respond: {
            QDBusMessage response = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                               QStringLiteral("Response"));
            // The order of the two arguments is the signal's signature: first the uint code, then
            // the map of results.
            response << answer.code << answer.results;
            connection_.send(response);
            break;
        }
        case Answer::stayQuiet:
            break;
        case Answer::refuse:
            // Without the delayed reply Qt would also send the returned path as a normal reply.
            // With it, the error is the only reply the caller gets, and the return value below
            // goes unused for a refusal.
            message.setDelayedReply(true);
            connection_.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotAllowed"),
                                                      QStringLiteral("Screenshots are not allowed here")));
            break;
        }
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection connection_;
    // Mutable so that the const getters can lock as well.
    mutable std::mutex lock_;
    Answer answer_;
    std::vector<Answer> queued_;
    QVariantMap lastOptions_;
    int calls_ = 0;
};

// A private session bus (dbus-daemon) and the test portal on it, served from
// a thread of its own so that the test may block in a request.
class PortalClientTest : public ::testing::Test {
protected:
    // The order matters: the daemon must run before anyone connects, the object must be exported
    // before its service name is claimed, and the client comes last, when there is something to
    // talk to.
    void SetUp() override
    {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        // Staying in the foreground keeps the daemon the direct child of this process, so the kill
        // in TearDown reaches it. The printed address is how the test learns where to connect.
        daemon_.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        daemon_.start();
        ASSERT_TRUE(daemon_.waitForStarted(10000)) << "dbus-daemon: " << daemon_.errorString().toStdString();
        // Output may arrive in pieces, so this waits for a whole line; each wait is limited to 10
        // seconds.
        while (!daemon_.canReadLine())
            ASSERT_TRUE(daemon_.waitForReadyRead(10000)) << "dbus-daemon printed no address";
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();

        // The connection is registered with Qt under this name, and TearDown needs the same name
        // to close it.
        QDBusConnection connection = QDBusConnection::connectToBus(address_, QStringLiteral("test-portal"));
        ASSERT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString();
        portal_ = std::make_unique<TestScreenshotPortal>(connection);
        serviceThread_.start();
        // Calls to an object exported on the bus are delivered in the thread the object lives in.
        // Left in the test thread, the portal could not answer while that thread is blocked inside
        // a request.
        portal_->moveToThread(&serviceThread_);
        ASSERT_TRUE(connection.registerObject(QString::fromLatin1(PortalClient::kDesktopPath), portal_.get(),
                                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        // Claimed last, so whoever finds the name on the bus also finds the Screenshot interface
        // behind it.
        ASSERT_TRUE(connection.registerService(kServiceName));
        client_ = std::make_shared<PortalClient>(kServiceName, address_);
    }

    // Undoes SetUp from the client down to the daemon. The thread has to be finished before
    // portal_ is deleted, because the object lives in that thread and could otherwise still be
    // handling a call. This also runs when SetUp stopped at a failed assertion; resetting null
    // pointers and waiting for a thread that never started do no harm.
    void TearDown() override
    {
        client_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("test-portal"));
        serviceThread_.quit();
        serviceThread_.wait();
        portal_.reset();
        daemon_.kill();
        daemon_.waitForFinished();
    }

    // A non-interactive request with an empty parent window. There is no handle_token among the
    // options, since the client adds its own. The two subject phrases return in the error texts,
    // as in "The screenshot was cancelled" and "The desktop's screenshot service did not answer".
    static PortalRequest screenshotRequest(std::chrono::milliseconds timeout = 10s)
    {
        PortalRequest request;
        request.interface = QStringLiteral("org.freedesktop.portal.Screenshot");
        request.method = QStringLiteral("Screenshot");
        request.arguments = {QString()};
        request.options = {{QStringLiteral("interactive"), false}};
        request.timeout = timeout;
        request.subject = {QStringLiteral("The screenshot"), QStringLiteral("screenshot service")};
        return request;
    }

    QProcess daemon_;
    QString address_;
    QThread serviceThread_;
    std::unique_ptr<TestScreenshotPortal> portal_;
    std::shared_ptr<PortalClient> client_;
};

TEST_F(PortalClientTest, TheResponseHeardOnThePredictedPathIsTheAnswer)
{
    // The count is there to show that the results come through as a whole and keep their types,
    // not just the uri.
    portal_->setAnswer({Answer::respond, 0,
                        {{QStringLiteral("uri"), QStringLiteral("file:///tmp/shot.png")},
                         {QStringLiteral("count"), 7u}}});
    const auto response = client_->request(screenshotRequest());
    ASSERT_TRUE(response) << response.error().message.toStdString();
    EXPECT_EQ(response->code, 0u);
    EXPECT_EQ(response->results.value(QStringLiteral("uri")).toString(), QStringLiteral("file:///tmp/shot.png"));
    EXPECT_EQ(response->results.value(QStringLiteral("count")).toUInt(), 7u);

    const QVariantMap options = portal_->lastOptions();
    EXPECT_EQ(options.value(QStringLiteral("interactive")), QVariant(false));
    EXPECT_TRUE(options.value(QStringLiteral("handle_token")).toString().startsWith(QLatin1String("kestrum_")));

    // A second request gets a path of its own and its own answer.
    portal_->setAnswer({Answer::respond, 0, {{QStringLiteral("uri"), QStringLiteral("file:///tmp/other.png")}}});
    const auto second = client_->request(screenshotRequest());
    ASSERT_TRUE(second) << second.error().message.toStdString();
    EXPECT_EQ(second->results.value(QStringLiteral("uri")).toString(), QStringLiteral("file:///tmp/other.png"));
    const QString handleToken = QStringLiteral("handle_token");
    // The token is the last part of the request path, so different tokens mean that the two
    // requests listened on different paths.
    EXPECT_NE(portal_->lastOptions().value(handleToken), options.value(handleToken));
}

TEST_F(PortalClientTest, ACancelAFailureSilenceOrARefusalIsAClearError)
{
    // The messages are compared in full, so a change of wording in the client has to be repeated
    // here. Code 1 means cancelled and 2 failed; any other non-zero code, here 3, is expected to
    // appear in the message. The quiet case shortens the timeout to 1500 ms, which must be
    // reported as "1.5 s".
    const struct {
        const char* label;
        Answer answer;
        std::chrono::milliseconds timeout;
        const char* expected;
    } cases[] = {
        {"cancelled", {Answer::respond, 1, {}}, 10s, "The screenshot was cancelled"},
        {"failed", {Answer::respond, 2, {}}, 10s, "The screenshot failed"},
        {"other code", {Answer::respond, 3, {}}, 10s, "The screenshot failed (the desktop answered 3)"},
        {"no answer", {Answer::stayQuiet, 0, {}}, 1500ms,
         "The desktop's screenshot service did not answer within 1.5 s"},
        {"refused", {Answer::refuse, 0, {}}, 10s,
         "The desktop's screenshot service refused the request: Screenshots are not allowed here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        portal_->setAnswer(c.answer);
        const auto response = client_->request(screenshotRequest(c.timeout));
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().message.toStdString(), c.expected);
    }
    // The quiet request left nothing behind that would take a later answer.
    portal_->setAnswer({Answer::respond, 0, {{QStringLiteral("uri"), QStringLiteral("file:///tmp/late.png")}}});
    const auto response = client_->request(screenshotRequest());
    ASSERT_TRUE(response) << response.error().message.toStdString();
    EXPECT_EQ(response->results.value(QStringLiteral("uri")).toString(), QStringLiteral("file:///tmp/late.png"));
}

TEST_F(PortalClientTest, ARequestIsAnsweredWhileAnotherStillWaits)
{
    // The queue is served in order of arrival: the first call gets silence, the second an answer.
    portal_->queueAnswers({{Answer::stayQuiet, 0, {}},
                           {Answer::respond, 0, {{QStringLiteral("uri"), QStringLiteral("file:///tmp/second.png")}}}});
    std::optional<Result<PortalResponse>> first;
    // The lambda writes to first from the other thread. The test reads it only after wait() has
    // returned, so it needs no lock.
    std::unique_ptr<QThread> waiting(QThread::create([&] { first = client_->request(screenshotRequest(8s)); }));
    waiting->start();
    // Makes sure the first request has taken the quiet answer before the second is sent. Otherwise
    // the two could arrive in either order and swap answers.
    ASSERT_TRUE(test::waitUntil([&] { return portal_->calls() == 1; }));

    const auto second = client_->request(screenshotRequest());
    ASSERT_TRUE(second) << second.error().message.toStdString();
    EXPECT_EQ(second->results.value(QStringLiteral("uri")).toString(), QStringLiteral("file:///tmp/second.png"));
    // The first request has 8 seconds to wait, far longer than the second should need, so its
    // thread must still be running here.
    EXPECT_FALSE(waiting->isFinished()) << "the second answer waited for the first request";

    ASSERT_TRUE(waiting->wait(30000));
    ASSERT_TRUE(first.has_value());
    ASSERT_FALSE(*first);
    EXPECT_EQ(first->error().message, QStringLiteral("The desktop's screenshot service did not answer within 8 s"));
}

TEST_F(PortalClientTest, APortalThatIsNotThereIsAnErrorNotAWait)
{
    // The bus works but nobody owns this name, so the call ends in an error reply. The client
    // reports that as a refusal instead of sitting out its 10 seconds.
    PortalClient absent(QStringLiteral("org.kestrum.test.NobodyHere"), address_);
    const auto response = absent.request(screenshotRequest());
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().message.startsWith(
        QLatin1String("The desktop's screenshot service refused the request:")))
        << response.error().message.toStdString();

    // Here the connection itself fails, which has to read differently from a refusal by a running
    // bus.
    PortalClient noBus(kServiceName, QStringLiteral("unix:path=/nonexistent/kestrum-test-bus"));
    const auto unreachable = noBus.request(screenshotRequest());
    ASSERT_FALSE(unreachable);
    EXPECT_TRUE(unreachable.error().message.startsWith(
        QLatin1String("The desktop's screenshot service cannot be reached")))
        << unreachable.error().message.toStdString();
}

TEST_F(PortalClientTest, AnInterfaceIsDescribedWithItsVersionOrAsAbsent)
{
    const auto screenshot = client_->describe(QStringLiteral("org.freedesktop.portal.Screenshot"));
    ASSERT_TRUE(screenshot) << screenshot.error().message.toStdString();
    EXPECT_TRUE(screenshot->present);
    EXPECT_EQ(screenshot->version, 2u);

    // The portal answers at its path but has no such interface. That is a successful description
    // with present unset, not an error.
    const auto screenCast = client_->describe(QStringLiteral("org.freedesktop.portal.ScreenCast"));
    ASSERT_TRUE(screenCast) << screenCast.error().message.toStdString();
    EXPECT_FALSE(screenCast->present);

    EXPECT_TRUE(ScreenshotPortal(client_).usable());
    auto absent = std::make_shared<PortalClient>(QStringLiteral("org.kestrum.test.NobodyHere"), address_);
    EXPECT_FALSE(ScreenshotPortal(absent).usable());

    // The grabber opens only where the interface is.
    const auto screens = [] { return ScreenList(); };
    // The screen list is empty, yet opening must succeed: it depends on the portal's interface and
    // not on the screens.
    const auto grabber = openPortalScreenshotGrabber(screens, client_);
    ASSERT_TRUE(grabber) << grabber.error().message.toStdString();
    EXPECT_TRUE((*grabber)->name().startsWith(QLatin1String("Screenshot portal")));
    const auto none = openPortalScreenshotGrabber(screens, absent);
    ASSERT_FALSE(none);
    EXPECT_TRUE(none.error().message.contains(QLatin1String("org.kestrum.test.NobodyHere")))
        << none.error().message.toStdString();
}

// The picture's file: read, then removed when it is a regular file of ours;
// anything else is refused and left alone.
TEST_F(PortalClientTest, TheScreenshotFileIsReadAndRemovedOnlyWhenItIsARegularFileOfOurs)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
    const QString png = folder.filePath(QStringLiteral("out.png"));
    const QString link = folder.filePath(QStringLiteral("link.png"));
    const QString kept = folder.filePath(QStringLiteral("kept.png"));

    // Each prepare runs just before its own case and leaves the disk ready for it, so the order of
    // the rows counts: kept.png, made for the link case, stays there and is checked again after
    // every later row.
    const struct {
        const char* label;
        std::function<QString()> prepare;  // the uri the portal answers
        const char* error;  // empty: the picture comes back
        QString leftInPlace;
    } cases[] = {
        {"a regular file",
         [&] {
             EXPECT_TRUE(picture.save(png));
             return QUrl::fromLocalFile(png).toString();
         },
         "", {}},
        {"a link",
         [&] {
             EXPECT_TRUE(picture.save(kept));
             EXPECT_TRUE(QFile::link(kept, link));
             return QUrl::fromLocalFile(link).toString();
         },
         "is a link; it was not read", link},
        {"a folder", [&] { return QUrl::fromLocalFile(folder.path()).toString(); }, "is not a file of Kestrum's user",
         folder.path()},
        {"not a picture",
         [&] {
             // The file is closed when the lambda returns, so the text is on disk before the
             // portal hands out the uri.
             QFile file(png);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("not a picture");
             return QUrl::fromLocalFile(png).toString();
         },
         "cannot be read", {}},
        {"missing", [&] { return QUrl::fromLocalFile(folder.filePath(QStringLiteral("none.png"))).toString(); },
         "cannot be opened", {}},
        {"not a local file", [] { return QStringLiteral("https://example.org/shot.png"); }, "is not a local file", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString uri = c.prepare();
        portal_->setAnswer({Answer::respond, 0, {{QStringLiteral("uri"), uri}}});
        ScreenshotPortal screenshots(client_);
        const auto shot = screenshots.take();
        if (QLatin1String(c.error).isEmpty()) {
            ASSERT_TRUE(shot) << shot.error().message.toStdString();
            EXPECT_EQ(shot->file, png);
            EXPECT_EQ(shot->image.format(), QImage::Format_RGB32);
            // An exact comparison is possible because PNG is lossless.
            EXPECT_TRUE(shot->image == picture);
        } else {
            ASSERT_FALSE(shot);
            EXPECT_TRUE(shot.error().message.contains(QLatin1String(c.error))) << shot.error().message.toStdString();
        }
        // A file of ours goes even when it held no picture.
        EXPECT_FALSE(QFileInfo::exists(png)) << "the portal's file was left behind";
        // Only the link and the folder are named here. Both must survive the refusal, the link as
        // a link.
        if (!c.leftInPlace.isEmpty()) {
            EXPECT_TRUE(QFileInfo(c.leftInPlace).isSymLink() || QFileInfo(c.leftInPlace).isDir());
        }
        // The file a refused link pointed to is untouched.
        if (QFileInfo::exists(kept)) {
            EXPECT_TRUE(QImage(kept) == picture);
        }
    }
}

}  // namespace
}  // namespace kestrum::platform::wayland::portal

#include "portal_client_test.moc"
