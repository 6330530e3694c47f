#pragma once

#include "features/recording/models/media_device.h"
#include "features/recording/models/screen_info.h"
#include "features/recording/services/recording_type.h"

#include <QString>

#include <optional>

namespace kestrum::app {

// One recording's choices, fixed when the user asks for it. A device is set
// only while its toggle is on.
struct RecordingOptions {
    RecordingType type = RecordingType::fullscreen;
    bool recordCamera = false;
    std::optional<MediaDevice> cameraDevice;
    bool recordSystemAudio = false;
    std::optional<MediaDevice> systemAudioDevice;
    bool recordMicrophone = false;
    std::optional<MediaDevice> microphoneDevice;
    // For a window, its id is the window identifier.
    std::optional<ScreenInfo> selectedScreen;
};

// "RecordingType.area" and so on.
QString recordingTypeText(RecordingType type);

}  // namespace kestrum::app
