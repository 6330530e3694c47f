/*
 * Runs method calls between two channels of one name on a shared messenger and checks what the
 * caller gets back. A call goes from invoke through the messenger to the host's handler, which
 * answers through a MethodResult, at once, later or from another thread. The answer resumes the
 * caller's coroutine, so tests must let events run, through runTask or waitUntil, before they look
 * at results. Where a test claims that nothing more arrives, it first sends a round trip through
 * the same messenger to flush what was posted.
 */
#include "channel/method_channel.h"

#include "support/qt_wait.h"

#include <QThread>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <vector>

using namespace kestrum::channel;
using kestrum::test::runTask;

namespace {

// The messenger is declared first because members are built in order and destroyed in reverse:
// both channels are constructed with it and go away before it.
struct ChannelPair {
    Messenger messenger;
    MethodChannel host{QStringLiteral("test/methods"), messenger};
    MethodChannel caller{QStringLiteral("test/methods"), messenger};
};

// A round trip on a second channel of the same messenger. Calls and replies
// are delivered in the order they were posted, so once its answer is in,
// every reply posted before it has been delivered too.
void deliverEverythingPosted(Messenger& messenger)
{
    MethodChannel echo(QStringLiteral("test/flush"), messenger);
    echo.setMethodCallHandler([](const MethodCall&, MethodResult result) { result.success(true); });
    MethodChannel caller(QStringLiteral("test/flush"), messenger);
    // A failed ASSERT returns only from this helper, which is why it has to return void; the
    // calling test continues.
    ASSERT_TRUE(runTask(caller.invoke("flush")).isSuccess());
}

}  // namespace

TEST(MethodChannel, DistinguishesTheFourKindsOfAnswer)
{
    ChannelPair c;
    // No handler has been set yet, and this is reported differently from a handler that answers
    // notImplemented.
    EXPECT_TRUE(runTask(c.caller.invoke("anything")).isMissingHandler());

    c.host.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
        if (call.method == "echo")
            result.success(call.arguments);
        else if (call.method == "fail")
            result.error("CAPTURE_ERROR", "Display not found");
        else
            result.notImplemented();
    });
    const MethodResponse echo = runTask(c.caller.invoke("echo", ValueMap{{"displayId", 3}}));
    ASSERT_TRUE(echo.isSuccess());
    EXPECT_EQ(echo.value().map().value("displayId").integer(), 3);

    const MethodResponse fail = runTask(c.caller.invoke("fail"));
    ASSERT_TRUE(fail.isError());
    EXPECT_EQ(fail.error().code, "CAPTURE_ERROR");
    EXPECT_EQ(fail.error().message, "Display not found");
    // The handler passed only a code and a message, so the details arrive as null.
    EXPECT_TRUE(fail.error().details.isNull());

    EXPECT_TRUE(runTask(c.caller.invoke("unknown")).isNotImplemented());
}

TEST(MethodChannel, EachCallIsAnsweredExactlyOnce)
{
    ChannelPair c;
    std::optional<MethodResult> kept;
    bool secondAccepted = true;
    c.host.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        if (call.method == "twice") {
            result.success(1);
            // The return value tells whether the answer was accepted. It starts out as true, so
            // the later check fails unless this line ran and was refused.
            secondAccepted = result.success(2);
        } else if (call.method == "drop") {
            // returns without answering: the result goes away
        } else {
            kept = result;  // answered later
        }
    });

    const MethodResponse twice = runTask(c.caller.invoke("twice"));
    EXPECT_EQ(twice.value().integer(), 1);
    EXPECT_FALSE(secondAccepted);

    // The handler's result is destroyed unanswered, and that alone produces the NO_REPLY error, so
    // the caller does not wait forever.
    const MethodResponse dropped = runTask(c.caller.invoke("drop"));
    ASSERT_TRUE(dropped.isError());
    EXPECT_EQ(dropped.error().code, "NO_REPLY");

    // A result kept and answered later still counts once.
    int replies = 0;
    // The coroutine lambda is named so that its captures outlive the call.
    auto callLater = [&]() -> QCoro::Task<> {
        co_await c.caller.invoke("later");
        ++replies;
    };
    // A QCoro::Task starts running when it is created, so the call is already sent here and the
    // coroutine is suspended in invoke.
    auto task = callLater();
    kestrum::test::waitUntil([&] { return kept.has_value(); });
    EXPECT_TRUE(kept->success(true));
    EXPECT_FALSE(kept->error("LATE"));
    // Drops the kept copy after it was answered; this must not add a NO_REPLY to the answer
    // already given.
    kept.reset();
    ASSERT_TRUE(kestrum::test::waitUntil([&] { return replies == 1; }));
    // The count reaching 1 does not show that it stays there. After the flush, any second reply
    // posted earlier would have been delivered.
    deliverEverythingPosted(c.messenger);
    EXPECT_EQ(replies, 1);
}

TEST(MethodChannel, RepliesFromAWorkerThreadArriveOnTheGuiThread)
{
    ChannelPair c;
    c.host.setMethodCallHandler([](const MethodCall&, MethodResult result) {
        (void)QtConcurrent::run([result] {
            // The pause gives the handler time to return first; the copy captured by the worker
            // keeps the call open meanwhile.
            QThread::msleep(20);
            result.success(QStringLiteral("from worker"));
        });
    });
    QThread* replyThread = nullptr;
    auto task = [&]() -> QCoro::Task<QString> {
        const MethodResponse r = co_await c.caller.invoke("work");
        // Recorded after co_await, so this is the thread on which the reply resumed the coroutine.
        replyThread = QThread::currentThread();
        co_return r.value().toString();
    };
    EXPECT_EQ(runTask(task()), "from worker");
    EXPECT_EQ(replyThread, QCoreApplication::instance()->thread());
}

TEST(MethodChannel, MalformedCallIsRefusedWithAnError)
{
    Messenger messenger;
    MethodChannel host(QStringLiteral("test/methods"), messenger);
    bool handlerRan = false;
    host.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
        handlerRan = true;
        result.success();
    });
    // Kept apart from the reply, because an empty optional is itself a possible reply and could
    // not be told from none yet.
    bool replied = false;
    std::optional<QByteArray> reply;
    // Sent through the messenger directly, since invoke would encode a well-formed call. The first
    // byte, ff, is no known tag.
    messenger.send(QStringLiteral("test/methods"), QByteArray("\xff\x00", 2), [&](std::optional<QByteArray> r) {
        reply = r;
        replied = true;
    });
    kestrum::test::waitUntil([&] { return replied; });
    ASSERT_TRUE(reply.has_value());
    auto decoded = decodeReply(*reply);
    ASSERT_TRUE(std::holds_alternative<Reply>(decoded));
    EXPECT_EQ(std::get<MethodError>(std::get<Reply>(decoded)).code, "MALFORMED_CALL");
    EXPECT_FALSE(handlerRan);
}

namespace {

// A caller that waits for its answer in a coroutine frame of its own.
QCoro::Task<> callAndRecord(const MethodChannel& caller, std::optional<MethodResponse>* answer, bool* finished)
{
    // The reference and both pointers refer to objects of the test, which must outlive this
    // suspended frame.
    MethodResponse response = co_await caller.invoke("held");
    *answer = std::move(response);
    *finished = true;
}

}  // namespace

TEST(MethodChannel, CallsStillWaitingAreCancelledSoTheirCallersFinish)
{
    ChannelPair c;
    // Holding the results keeps them from being destroyed unanswered, which would end the calls
    // with NO_REPLY instead of CANCELLED.
    std::vector<MethodResult> held;  // never answered while the test runs
    c.host.setMethodCallHandler([&](const MethodCall&, MethodResult result) { held.push_back(std::move(result)); });
    std::optional<MethodResponse> answer;
    bool finished = false;
    QCoro::Task<> caller = callAndRecord(c.caller, &answer, &finished);
    ASSERT_TRUE(kestrum::test::waitUntil([&] { return !held.empty(); }));
    EXPECT_EQ(c.messenger.pendingCallCount(), 1);

    c.messenger.cancelPendingCalls();

    // Nothing runs the event loop between the cancellation and this check, so cancelPendingCalls
    // must resume the waiting coroutine before it returns.
    ASSERT_TRUE(finished);
    ASSERT_TRUE(answer && answer->isError());
    EXPECT_EQ(answer->error().code, "CANCELLED");
    EXPECT_EQ(c.messenger.pendingCallCount(), 0);
    // The real reply that comes later is not delivered a second time.
    held.front().success(true);
    // Gives the late reply every chance to arrive before the answer is checked again.
    deliverEverythingPosted(c.messenger);
    EXPECT_EQ(answer->error().code, "CANCELLED");
}
