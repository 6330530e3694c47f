#pragma once

#include "channel/method_channel.h"

#include <QString>

#include <stdexcept>

namespace kestrum::app {

// A failure that a service passes on to its caller rather than turning it into
// an empty result (for example a channel method the host does not implement).
class ServiceError : public std::runtime_error {
public:
    explicit ServiceError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

    // The error for a channel answer that is neither a value nor a structured error.
    static ServiceError fromResponse(const QString& method, const channel::MethodResponse& response)
    {
        return ServiceError(method + QStringLiteral(": ") + response.describe());
    }

private:
    QString message_;
};

}  // namespace kestrum::app
