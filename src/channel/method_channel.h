#pragma once

#include "channel/codec.h"
#include "channel/messenger.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace kestrum::channel {

// The handler side of one call: answer exactly once, from any thread.
// A second answer is refused and logged; a call whose last MethodResult copy
// goes away unanswered is answered with the error "NO_REPLY".
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}

    bool success(const Value& value = {}) const { return reply_.send(encodeReply(Reply{value})); }
    bool error(const QString& code, const QString& message = {}, const Value& details = {}) const
    {
        return reply_.send(encodeReply(Reply{MethodError{code, message, details}}));
    }
    bool notImplemented() const { return reply_.send(encodeReply(Reply{NotImplemented{}})); }
    bool answered() const { return reply_.answered(); }

private:
    BinaryReply reply_;
};

struct MissingHandler {
    bool operator==(const MissingHandler&) const = default;
};

// What the caller of a method sees.
class MethodResponse {
public:
    using Kind = std::variant<Value, MethodError, NotImplemented, MissingHandler>;
    MethodResponse() = default;  // a null success
    MethodResponse(Kind kind) : kind_(std::move(kind)) {}

    bool isSuccess() const { return std::holds_alternative<Value>(kind_); }
    bool isError() const { return std::holds_alternative<MethodError>(kind_); }
    bool isNotImplemented() const { return std::holds_alternative<NotImplemented>(kind_); }
    bool isMissingHandler() const { return std::holds_alternative<MissingHandler>(kind_); }

    // The value of a success, null otherwise.
    const Value& value() const;
    // The error of an error reply, empty otherwise.
    const MethodError& error() const;
    // One line for logs: the value, "CODE: message", "not implemented" or "no handler".
    QString describe() const;

    const Kind& kind() const { return kind_; }

private:
    Kind kind_;
};

// A named channel carrying method calls. Callers co_await invoke(); a handler
// installed with setMethodCallHandler gets each call on the GUI thread.
class MethodChannel {
public:
    using CallHandler = std::function<void(const MethodCall& call, MethodResult result)>;

    explicit MethodChannel(QString name, Messenger& messenger = Messenger::instance());

    const QString& name() const { return name_; }
    Messenger& messenger() const { return *messenger_; }

    QCoro::Task<MethodResponse> invoke(QString method, Value arguments = {}) const;
    // An empty handler removes it.
    void setMethodCallHandler(CallHandler handler) const;

private:
    QString name_;
    Messenger* messenger_;
};

}  // namespace kestrum::channel
