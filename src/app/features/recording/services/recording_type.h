#pragma once

#include "channel/contracts/screen_capture_contract.h"

#include <QString>

#include <optional>

namespace kestrum::app {

// What a recording captures; its name is the request's "type".
using CaptureType = contracts::screen_capture::CaptureType;

// What the recording flow offers the user.
enum class RecordingType { fullscreen, window, area, camera };

// The capture type for a recording type; camera has none.
std::optional<CaptureType> captureTypeFor(RecordingType type);

// What a recording hears besides the picture.
struct RecordingAudio {
    // The default output's monitor.
    bool systemAudio = false;
    // PulseAudio source name; empty for none.
    QString microphoneDevice;
};

}  // namespace kestrum::app
