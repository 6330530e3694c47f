#pragma once

#include "channel/value.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kestrum::app {

// What a recording captures; the name is the request's "type".
enum class CaptureType { fullScreen, window, region };

// What the recording flow offers the user.
enum class RecordingType { fullscreen, window, area, camera };

QString captureTypeName(CaptureType type);
// The capture type for a recording type; camera has none.
std::optional<CaptureType> captureTypeFor(RecordingType type);

// What a recording hears besides the picture.
struct RecordingAudio {
    // The default output's monitor.
    bool systemAudio = false;
    // PulseAudio source name; empty for none.
    QString microphoneDevice;
};

// One recording request for the host.
struct CaptureConfig {
    CaptureType captureType = CaptureType::fullScreen;
    std::optional<int64_t> windowId;
    std::optional<int64_t> displayId;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    QString outputPath;
    int frameRate = 30;
    bool includeAudio = false;
    // PulseAudio source mixed into the sound track; empty for none.
    QString microphoneDevice;

    // The ten keys, in order, each present (an absent identifier as null);
    // "microphoneDevice" follows only when a microphone is recorded.
    channel::ValueMap toMap() const;
};

}  // namespace kestrum::app
