#include "channel/messenger.h"

#include "channel/codec.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <mutex>

namespace kestrum::channel {

struct BinaryReply::State {
    QString channel;
    QString what;
    Deliver deliver;
    QByteArray replyWhenDropped;
    std::atomic<bool> answered{false};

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
    if (state_->answered.exchange(true)) {
        qWarning().noquote() << QStringLiteral("channel %1: %2 was answered twice; the second reply is refused")
                                    .arg(state_->channel, state_->what);
        return false;
    }
    state_->deliver(std::move(reply));
    return true;
}

bool BinaryReply::answered() const { return state_->answered.load(); }

Messenger& Messenger::instance()
{
    // Created on first use and owned by the application object, so it is
    // destroyed with the event loop it delivers on.
    static QPointer<Messenger> shared;
    if (!shared) {
        shared = new Messenger(QCoreApplication::instance());
    }
    return *shared;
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
    post([self, channel, message = std::move(message), onReply = std::move(onReply)]() mutable {
        if (!self)
            return;
        const auto found = self->handlers_.constFind(channel);
        if (found == self->handlers_.constEnd()) {
            onReply(std::nullopt);
            return;
        }
        // The handler keeps its own reference so that replacing it mid-call is safe.
        std::shared_ptr<Handler> handler = found.value();
        auto callback = std::make_shared<ReplyCallback>(std::move(onReply));
        BinaryReply reply(
            channel, QStringLiteral("a call"),
            [self, callback](QByteArray bytes) {
                if (!self)
                    return;
                QMetaObject::invokeMethod(
                    self.data(), [callback, bytes = std::move(bytes)]() { (*callback)(bytes); },
                    Qt::QueuedConnection);
            },
            encodeReply(MethodError{QStringLiteral("NO_REPLY"),
                                    QStringLiteral("The handler dropped the call without replying"), {}}));
        (*handler)(message, std::move(reply));
    });
}

void Messenger::SendAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    messenger->send(channel, std::move(message), [this, handle](std::optional<QByteArray> reply) {
        result = std::move(reply);
        handle.resume();
    });
}

}  // namespace kestrum::channel
