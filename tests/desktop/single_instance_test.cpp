#include "host/runner/single_instance.h"
#include "support/qt_wait.h"

#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kestrum;
using namespace kestrum::host;

namespace {

// The client blocks, so it runs on a thread of its own while the event loop
// here serves the requests.
CommandOutcome sendFromAnotherThread(const InstancePaths& paths, const InstanceRequest& request, int timeoutMs = 10000)
{
    // The client thread writes this before it sets the flag, and it is read after join(), so the
    // two threads do not touch it at once.
    CommandOutcome outcome;
    std::atomic<bool> done = false;
    std::thread client([&] {
        outcome = InstanceClient(paths).send(request, timeoutMs);
        done = true;
    });
    // The wait runs 5 seconds longer than the client's own timeout, so a request without an answer
    // ends in the client first and join() does not block for long.
    test::waitUntil([&] { return done.load(); }, timeoutMs + 5000);
    client.join();
    return outcome;
}

}  // namespace

TEST(SingleInstance, PathsAreNamedAfterTheDisplay)
{
    EXPECT_EQ(InstancePaths::forDisplay("/run/user/7", ":1").socket, "/run/user/7/kestrum-display-1.socket");
    EXPECT_EQ(InstancePaths::forDisplay("/run/user/7", ":1").lockFile, "/run/user/7/kestrum-display-1.lock");
    // A slash would split the file name into folders, so it becomes an underscore, as does the
    // colon inside the name; the dot stays. "host/x:0.0" gives "host_x_0.0", while the leading
    // colon of ":1" leaves no trace.
    EXPECT_EQ(InstancePaths::forDisplay("/r", "host/x:0.0").socket, "/r/kestrum-display-host_x_0.0.socket");
    EXPECT_EQ(InstancePaths::forDisplay("/r", "").socket, "/r/kestrum-display-none.socket");
}

TEST(SingleInstance, TheLockHolderAnswersEveryLaterStart)
{
    QTemporaryDir runtime;
    const InstancePaths paths = InstancePaths::forDisplay(runtime.path(), ":5");
    // A socket file left behind by an instance that crashed.
    {
        // An ordinary file is enough to occupy the socket path; listen() must still succeed with
        // it there.
        QFile stale(paths.socket);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    QString error;
    std::unique_ptr<QLockFile> lock = InstanceServer::acquireLock(paths, &error);
    ASSERT_TRUE(lock) << error.toStdString();
    // No lock and an empty error together mean that another holder has it, as opposed to a failure
    // to create the lock.
    EXPECT_FALSE(InstanceServer::acquireLock(paths, &error));
    EXPECT_TRUE(error.isEmpty());
    // The lock moves into the server, which is why destroying the server further down frees it for
    // the next acquireLock().
    std::unique_ptr<InstanceServer> server = InstanceServer::listen(paths, std::move(lock), &error);
    ASSERT_TRUE(server) << error.toStdString();
    EXPECT_TRUE(InstanceClient(paths).instanceRunning());

    QList<InstanceRequest> seen;
    server->setHandler([&](InstanceRequest request) -> QCoro::Task<CommandOutcome> {
        seen.append(request);
        if (request.arguments.value(0) == "fail")
            co_return CommandOutcome::failed("it went wrong");
        co_return CommandOutcome::done("/saved/here.png");
    });

    // The accented argument shows that text outside ASCII arrives unchanged.
    const CommandOutcome done = sendFromAnotherThread(paths, {{"capture", "área", "--save", "x.png"}, "/home/u"});
    EXPECT_EQ(done.exitCode, 0);
    EXPECT_EQ(done.output, "/saved/here.png");
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].arguments, QStringList({"capture", "área", "--save", "x.png"}));
    EXPECT_EQ(seen[0].workingDirectory, "/home/u");

    const CommandOutcome failed = sendFromAnotherThread(paths, {{"fail"}, "/"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.message, "it went wrong");

    // What is not a request gets a bad-arguments answer and reaches no handler.
    const CommandOutcome relative = sendFromAnotherThread(paths, {{"quit"}, "not/absolute"});
    // The two requests seen so far are "capture" and "fail"; a third entry would mean that the
    // relative folder got through to the handler.
    EXPECT_EQ(relative.exitCode, 2);
    EXPECT_EQ(seen.size(), 2);

    server.reset();
    EXPECT_FALSE(QFile::exists(paths.socket));
    EXPECT_FALSE(InstanceClient(paths).instanceRunning());
    EXPECT_TRUE(InstanceServer::acquireLock(paths, &error));
}

TEST(SingleInstance, GarbageAndSilenceDoNotStopTheServer)
{
    QTemporaryDir runtime;
    const InstancePaths paths = InstancePaths::forDisplay(runtime.path(), ":6");
    QString error;
    std::unique_ptr<InstanceServer> server = InstanceServer::listen(paths, InstanceServer::acquireLock(paths, &error), &error);
    ASSERT_TRUE(server);
    server->setHandler([](InstanceRequest) -> QCoro::Task<CommandOutcome> { co_return CommandOutcome::done(); });

    // Connects and sends nothing, and stays open until the test ends.
    QLocalSocket silent;
    silent.connectToServer(paths.socket);
    ASSERT_TRUE(silent.waitForConnected(5000));
    QLocalSocket garbage;
    garbage.connectToServer(paths.socket);
    ASSERT_TRUE(garbage.waitForConnected(5000));
    garbage.write("{not json\n");
    garbage.flush();
    // The answer is one line, so the test waits for a complete one before reading; a partial line
    // would make the check below unreliable.
    ASSERT_TRUE(test::waitUntil([&] { return garbage.bytesAvailable() > 0 && garbage.canReadLine(); }, 5000));
    EXPECT_TRUE(garbage.readLine().contains("\"exitCode\":2"));

    // The silent one is still connected; others are served meanwhile.
    EXPECT_EQ(sendFromAnotherThread(paths, {{}, "/"}).exitCode, 0);
}

// An instance that is stopped (SIGSTOP) or hung still has its socket: the
// kernel takes the connection and the command. The client gives up after
// the acknowledgement time with a clear text, and the instance, once it
// runs again, drops the command of the client that has gone.
TEST(SingleInstance, AFrozenInstanceIsGivenUpOnAndDropsTheCommandWhenItWakes)
{
    QTemporaryDir runtime;
    const InstancePaths paths = InstancePaths::forDisplay(runtime.path(), ":8");
    QString error;
    std::unique_ptr<InstanceServer> server = InstanceServer::listen(paths, InstanceServer::acquireLock(paths, &error), &error);
    ASSERT_TRUE(server);
    int handled = 0;
    server->setHandler([&](InstanceRequest) -> QCoro::Task<CommandOutcome> {
        ++handled;
        co_return CommandOutcome::done();
    });

    // Frozen: this thread's event loop does not run while the client waits.
    CommandOutcome outcome;
    std::thread client([&] { outcome = InstanceClient(paths).send({{"capture", "display"}, "/"}, 10000, {}, 300); });
    client.join();
    EXPECT_EQ(outcome.exitCode, CommandOutcome::kFailed);
    EXPECT_EQ(outcome.message, "the running Kestrum did not take the command within 0.3 s (is it stopped or hung?)");

    // Woken: the old command is read and dropped; a new one is served.
    EXPECT_EQ(sendFromAnotherThread(paths, {{}, "/"}).exitCode, 0);
    EXPECT_EQ(handled, 1);
}

// A command that takes longer than the acknowledgement time (a pick waits
// for the user) is still waited for once acknowledged.
TEST(SingleInstance, AnAcknowledgedCommandIsWaitedForHoweverLongItTakes)
{
    QTemporaryDir runtime;
    const InstancePaths paths = InstancePaths::forDisplay(runtime.path(), ":9");
    QString error;
    std::unique_ptr<InstanceServer> server = InstanceServer::listen(paths, InstanceServer::acquireLock(paths, &error), &error);
    ASSERT_TRUE(server);
    server->setHandler([](InstanceRequest) -> QCoro::Task<CommandOutcome> {
        QTimer pick;
        pick.setSingleShot(true);
        pick.start(1000);
        co_await pick;
        co_return CommandOutcome::done(QStringLiteral("picked"));
    });
    CommandOutcome outcome;
    std::atomic<bool> done = false;
    std::thread client([&] {
        outcome = InstanceClient(paths).send({{"capture", "area"}, "/"}, 10000, {}, 300);
        done = true;
    });
    test::waitUntil([&] { return done.load(); }, 15000);
    client.join();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.message.toStdString();
    EXPECT_EQ(outcome.output, "picked");
}
