#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace kestrum::channel {

// Carries one encoded reply back to the sender. Copies share one state: the
// first send() wins, later ones are refused and logged, and when the last copy
// goes away unanswered the sender gets an error reply instead of waiting
// forever. send() may be called from any thread; the reply is delivered on the
// messenger's (GUI) thread.
class BinaryReply {
public:
    using Deliver = std::function<void(QByteArray)>;
    BinaryReply(QString channel, QString what, Deliver deliver, QByteArray replyWhenDropped);

    bool send(QByteArray reply) const;
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Routes encoded messages between named channels inside the process. Calls are
// delivered to handlers, and replies to senders, on the GUI thread, always
// through the event loop (never re-entrantly inside send()).
//
// Every sender hears back exactly once. Calls still unanswered when the
// application object is destroyed are answered then with a "CANCELLED" error,
// so that coroutines waiting for them run to their end and free their frames.
class Messenger : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QByteArray& message, BinaryReply reply)>;
    // nullopt: no handler was registered on the channel.
    using ReplyCallback = std::function<void(std::optional<QByteArray>)>;

    // The process's messenger, shared by the host and the UI module.
    static Messenger& instance();

    explicit Messenger(QObject* parent = nullptr);

    // An empty handler removes the channel's handler.
    void setHandler(const QString& channel, Handler handler);
    bool hasHandler(const QString& channel) const;

    void send(const QString& channel, QByteArray message, ReplyCallback onReply);

    struct SendAwaiter {
        Messenger* messenger;
        QString channel;
        QByteArray message;
        std::optional<QByteArray> result;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle);
        std::optional<QByteArray> await_resume() { return std::move(result); }
    };
    // co_await messenger.sendAsync(...) gives the reply, or nullopt without a handler.
    SendAwaiter sendAsync(const QString& channel, QByteArray message) { return {this, channel, std::move(message), {}}; }

    // Posts fn to the messenger's thread.
    void post(std::function<void()> fn);

    // Answers every call still waiting for its reply with a "CANCELLED" error.
    void cancelPendingCalls();
    int pendingCallCount() const { return int(pending_.size()); }

private:
    struct Pending;
    QHash<QString, std::shared_ptr<Handler>> handlers_;
    QHash<quint64, std::shared_ptr<Pending>> pending_;
    quint64 nextCall_ = 0;
};

}  // namespace kestrum::channel
