/*
 * Turns the recording manager's and the capture engine's error values into message texts, which
 * toError wraps in a platform::Error.
 */
#include "host/capture/recording_error.h"

namespace kestrum::host {

QString RecordingError::errorDescription() const
{
    switch (kind) {
    case Kind::invalidArguments:
    // These two kinds carry their own text; the others have a fixed one and leave message empty.
    case Kind::displayNotFound: return message;
    case Kind::invalidType: return QStringLiteral("Invalid recording type");
    case Kind::windowNotFound: return QStringLiteral("Window not found");
    case Kind::notRecording: return QStringLiteral("No active recording");
    }
    return {};
}

QString description(CaptureEngineError error)
{
    switch (error) {
    case CaptureEngineError::invalidOutputUrl: return QStringLiteral("Invalid output URL");
    case CaptureEngineError::cannotAddVideoInput: return QStringLiteral("Cannot add video input");
    }
    // Reached only by a number outside the enumeration.
    return {};
}

platform::Error toError(CaptureEngineError error)
{
    return platform::Error{description(error)};
}

}  // namespace kestrum::host
