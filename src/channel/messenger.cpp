/*
 * Carries messages to named handlers through the event loop and brings one reply back to each
 * sender. send() files a Pending under a new id and posts the delivery; the handler receives a
 * BinaryReply whose answer is queued back to the messenger's thread, where it reaches the caller's
 * callback. Reply and cancellation share the done flag in Pending, so the first to arrive answers
 * the caller and the other does nothing. The handler and pending tables have no lock; just the
 * answered flag of a reply is atomic.
 */
#include "channel/messenger.h"

#include "channel/codec.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <mutex>
#include <utility>

namespace kestrum::channel {

struct BinaryReply::State {
    QString channel;
    QString what;
    Deliver deliver;
    QByteArray replyWhenDropped;
    std::atomic<bool> answered{false};

    // Runs on whichever thread lets go of the last copy. No copy is left to call send() by then,
    // so a plain load is enough.
    ~State()
    {
        if (!answered.load()) {
            qWarning().noquote() << QStringLiteral("channel %1: %2 was dropped without a reply; answering with an error")
                                        .arg(channel, what);
            deliver(replyWhenDropped);
        }
    }
};

BinaryReply::BinaryReply(QString channel, QString what, Deliver deliver, QByteArray replyWhenDropped)
    : state_(std::make_shared<State>())
{
    state_->channel = std::move(channel);
    state_->what = std::move(what);
    state_->deliver = std::move(deliver);
    state_->replyWhenDropped = std::move(replyWhenDropped);
}

bool BinaryReply::send(QByteArray reply) const
{
    // Tests and claims the reply in one atomic step: of two threads answering at once, one sees
    // false and delivers. The flag is set before delivery, so the destructor adds no second
    // answer.
    if (state_->answered.exchange(true)) {
        qWarning().noquote() << QStringLiteral("channel %1: %2 was answered twice; the second reply is refused")
                                    .arg(state_->channel, state_->what);
        return false;
    }
    state_->deliver(std::move(reply));
    return true;
}

bool BinaryReply::answered() const { return state_->answered.load(); }

namespace {

QPointer<Messenger>& sharedMessenger()
{
    static QPointer<Messenger> shared;
    return shared;
}

// Runs while the application object is being destroyed, before its children
// (the shared services whose coroutines wait for replies) are.
void cancelCallsAtExit()
{
    if (Messenger* messenger = sharedMessenger())
        messenger->cancelPendingCalls();
}

}  // namespace

// Held by both pending_ and the finish closure in send(), so the callback survives its removal
// from the table.
struct Messenger::Pending {
    ReplyCallback callback;
    bool done = false;
};

Messenger& Messenger::instance()
{
    // Created on first use and owned by the application object, so it is
    // destroyed with the event loop it delivers on.
    QPointer<Messenger>& shared = sharedMessenger();
    if (!shared) {
        shared = new Messenger(QCoreApplication::instance());
        qAddPostRoutine(cancelCallsAtExit);
    }
    return *shared;
}

void Messenger::cancelPendingCalls()
{
    const QByteArray cancelled = encodeReply(
        MethodError{QStringLiteral("CANCELLED"), QStringLiteral("The application is shutting down"), {}});
    // A resumed caller may send again; those calls are cancelled in turn.
    for (int round = 0; round < 100 && !pending_.isEmpty(); ++round) {
        // Callbacks may call send(), which inserts into pending_; emptying it first keeps that
        // from disturbing this loop. If three callers each send once more, round 0 answers three,
        // round 1 the next three, and round 2 is not entered. The limit stops a caller that
        // resends after every cancellation.
        const auto waiting = std::exchange(pending_, {});
        for (const std::shared_ptr<Pending>& call : waiting) {
            if (!std::exchange(call->done, true))
                call->callback(cancelled);
        }
    }
}

Messenger::Messenger(QObject* parent) : QObject(parent) {}

void Messenger::setHandler(const QString& channel, Handler handler)
{
    if (handler)
        handlers_.insert(channel, std::make_shared<Handler>(std::move(handler)));
    else
        handlers_.remove(channel);
}

bool Messenger::hasHandler(const QString& channel) const { return handlers_.contains(channel); }

void Messenger::post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void Messenger::send(const QString& channel, QByteArray message, ReplyCallback onReply)
{
    QPointer<Messenger> self(this);
    // The caller hears back once: from the handler's reply, from the missing
    // handler, or from cancelPendingCalls(), whichever comes first.
    const quint64 id = nextCall_++;
    auto pending = std::make_shared<Pending>();
    pending->callback = std::move(onReply);
    pending_.insert(id, pending);
    auto finish = [self, id, pending](std::optional<QByteArray> reply) {
        // A reply queued before a cancellation still arrives here, finds done set and goes no
        // further.
        if (std::exchange(pending->done, true))
            return;
        if (self)
            self->pending_.remove(id);
        pending->callback(std::move(reply));
    };
    post([self, channel, message = std::move(message), finish]() mutable {
        if (!self)
            return;
        // Looked up on delivery, not in send(), so a handler installed in between still gets the
        // message.
        const auto found = self->handlers_.constFind(channel);
        if (found == self->handlers_.constEnd()) {
            finish(std::nullopt);
            return;
        }
        // The handler keeps its own reference so that replacing it mid-call is safe.
        std::shared_ptr<Handler> handler = found.value();
        BinaryReply reply(
            channel, QStringLiteral("a call"),
            [self, finish](QByteArray bytes) {
                if (!self)
                    return;
                // The answer may come from another thread, hence the queued hop; it also keeps the
                // callback from running inside the handler.
                QMetaObject::invokeMethod(
                    self.data(), [finish, bytes = std::move(bytes)]() { finish(bytes); }, Qt::QueuedConnection);
            },
            encodeReply(MethodError{QStringLiteral("NO_REPLY"),
                                    QStringLiteral("The handler dropped the call without replying"), {}}));
        (*handler)(message, std::move(reply));
    });
}

void Messenger::SendAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    // The awaiter has to outlive the suspension, since the callback writes through this. The
    // result is stored before resume(), because await_resume() reads it straight away.
    messenger->send(channel, std::move(message), [this, handle](std::optional<QByteArray> reply) {
        result = std::move(reply);
        handle.resume();
    });
}

}  // namespace kestrum::channel
