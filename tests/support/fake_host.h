#pragma once

#include "channel/method_channel.h"

#include <QHash>

#include <functional>
#include <vector>

namespace kestrum::test {

// Stands in for the host on one channel: records every call and answers from
// canned replies (or a custom handler). Unknown methods answer "not implemented".
class FakeHost {
public:
    explicit FakeHost(QString channel, channel::Messenger& messenger = channel::Messenger::instance());
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    void reply(const QString& method, channel::Value value);
    void fail(const QString& method, const QString& code, const QString& message = {});
    // Full control over one method's answer.
    void handle(const QString& method, std::function<void(const channel::MethodCall&, channel::MethodResult)> fn);

    const std::vector<channel::MethodCall>& calls() const { return calls_; }
    int count(const QString& method) const;
    // The arguments of the last call of method (null when never called).
    channel::Value lastArguments(const QString& method) const;
    void clear() { calls_.clear(); }

private:
    channel::MethodChannel channel_;
    std::vector<channel::MethodCall> calls_;
    QHash<QString, std::function<void(const channel::MethodCall&, channel::MethodResult)>> handlers_;
};

}  // namespace kestrum::test
