/*
 * Answers the method calls of one channel for a test. The channel's handler records a call, then
 * looks its method up in the table that reply(), fail() and handle() fill with functions of one
 * shape, so count() and lastArguments() also see calls answered "not implemented".
 */
#include "support/fake_host.h"

namespace kestrum::test {

using channel::MethodCall;
using channel::MethodResult;
using channel::Value;

FakeHost::FakeHost(QString channel, channel::Messenger& messenger) : channel_(std::move(channel), messenger)
{
    channel_.setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
        // Recorded before the lookup, so a custom handler that asks count() already sees its own
        // call.
        calls_.push_back(call);
        const auto found = handlers_.constFind(call.method);
        if (found == handlers_.constEnd())
            result.notImplemented();
        else
            found.value()(call, std::move(result));
    });
}

// The handler holds this, so it is taken off the channel before the members it uses are destroyed.
FakeHost::~FakeHost() { channel_.setMethodCallHandler({}); }

void FakeHost::reply(const QString& method, Value value)
{
    // insert() replaces an earlier answer for the method, whichever function set it.
    handlers_.insert(method, [value](const MethodCall&, MethodResult result) { result.success(value); });
}

void FakeHost::fail(const QString& method, const QString& code, const QString& message)
{
    handlers_.insert(method, [code, message](const MethodCall&, MethodResult result) { result.error(code, message); });
}

void FakeHost::handle(const QString& method, std::function<void(const MethodCall&, MethodResult)> fn)
{
    handlers_.insert(method, std::move(fn));
}

int FakeHost::count(const QString& method) const
{
    int n = 0;
    for (const MethodCall& call : calls_)
        n += call.method == method ? 1 : 0;
    return n;
}

Value FakeHost::lastArguments(const QString& method) const
{
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (it->method == method)
            return it->arguments;
    return {};
}

}  // namespace kestrum::test
