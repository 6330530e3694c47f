/*
 * Wraps method calls in encoded messages and turns the replies into a MethodResponse. invoke()
 * encodes, waits on the messenger and sorts the outcome into a value, an error, not implemented or
 * no handler. setMethodCallHandler() is the receiving end: it decodes each message and passes the
 * call on with a MethodResult that owns the reply.
 */
#include "channel/method_channel.h"

#include <QDebug>

namespace kestrum::channel {

const Value& MethodResponse::value() const
{
    // Static, because the caller gets a reference that must outlive this call.
    static const Value null;
    const auto* v = std::get_if<Value>(&kind_);
    return v ? *v : null;
}

const MethodError& MethodResponse::error() const
{
    static const MethodError none;
    const auto* e = std::get_if<MethodError>(&kind_);
    return e ? *e : none;
}

QString MethodResponse::describe() const
{
    if (isSuccess())
        return value().debugString();
    // Code "E" with message "bad" gives "E: bad"; with an empty message it gives just "E".
    if (isError())
        return error().message.isEmpty() ? error().code : error().code + QStringLiteral(": ") + error().message;
    if (isNotImplemented())
        return QStringLiteral("not implemented");
    return QStringLiteral("no handler");
}

MethodChannel::MethodChannel(QString name, Messenger& messenger) : name_(std::move(name)), messenger_(&messenger) {}

QCoro::Task<MethodResponse> MethodChannel::invoke(QString method, Value arguments) const
{
    // Copies: the channel object may go away while the call is in flight.
    Messenger* messenger = messenger_;
    const QString channel = name_;
    // Built outside the co_await expression: GCC 12 mishandles temporaries there.
    QByteArray message = encodeMethodCall(MethodCall{method, arguments});
    auto awaiter = messenger->sendAsync(channel, std::move(message));
    const std::optional<QByteArray> reply = co_await awaiter;
    if (!reply)
        co_return MethodResponse(MissingHandler{});
    Decoded<Reply> decoded = decodeReply(*reply);
    if (const auto* bad = std::get_if<DecodeError>(&decoded)) {
        // Made on the caller's side for an unreadable reply; an unreadable call comes back from
        // the receiver as MALFORMED_CALL instead.
        co_return MethodResponse(MethodError{QStringLiteral("DECODE_ERROR"), bad->message, {}});
    }
    Reply r = std::get<Reply>(std::move(decoded));
    if (auto* v = std::get_if<Value>(&r))
        co_return MethodResponse(std::move(*v));
    if (auto* e = std::get_if<MethodError>(&r))
        co_return MethodResponse(std::move(*e));
    co_return MethodResponse(NotImplemented{});
}

void MethodChannel::setMethodCallHandler(CallHandler handler) const
{
    if (!handler) {
        messenger_->setHandler(name_, {});
        return;
    }
    const QString channel = name_;
    // The closure owns the name and the handler and does not capture this, so the MethodChannel
    // may be destroyed while its handler stays installed.
    messenger_->setHandler(name_, [channel, handler = std::move(handler)](const QByteArray& message, BinaryReply reply) {
        Decoded<MethodCall> decoded = decodeMethodCall(message);
        if (const auto* bad = std::get_if<DecodeError>(&decoded)) {
            qWarning().noquote() << QStringLiteral("channel %1: malformed call: %2").arg(channel, bad->message);
            reply.send(encodeReply(Reply{MethodError{QStringLiteral("MALFORMED_CALL"), bad->message, {}}}));
            return;
        }
        // From here the handler holds the reply. Letting every copy go unanswered triggers the
        // NO_REPLY error set up in Messenger::send().
        handler(std::get<MethodCall>(decoded), MethodResult(std::move(reply)));
    });
}

}  // namespace kestrum::channel
