#pragma once

#include "platform/result.h"

#include <QString>

namespace kestrum::host {

// The recording manager's own failures; the description is what the channel
// reports as the error message.
struct RecordingError {
    enum class Kind { invalidArguments, displayNotFound, invalidType, windowNotFound, notRecording };
    Kind kind;
    QString message;  // the payload of invalidArguments and displayNotFound

    static RecordingError invalidArguments(QString message) { return {Kind::invalidArguments, std::move(message)}; }
    static RecordingError displayNotFound(QString message) { return {Kind::displayNotFound, std::move(message)}; }
    static RecordingError invalidType() { return {Kind::invalidType, {}}; }
    static RecordingError windowNotFound() { return {Kind::windowNotFound, {}}; }
    static RecordingError notRecording() { return {Kind::notRecording, {}}; }

    QString errorDescription() const;
};
inline platform::Error toError(const RecordingError& error)
{
    return platform::Error{error.errorDescription()};
}

// The capture engine's own failures, numbered as the engine documents them.
enum class CaptureEngineError { invalidOutputUrl = 1, cannotAddVideoInput = 2 };
QString description(CaptureEngineError error);
platform::Error toError(CaptureEngineError error);

}  // namespace kestrum::host
