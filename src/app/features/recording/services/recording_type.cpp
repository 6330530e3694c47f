/*
 * Maps each recording type to its capture type, area becoming region and camera none.
 */
#include "features/recording/services/recording_type.h"

namespace kestrum::app {

std::optional<CaptureType> captureTypeFor(RecordingType type)
{
    switch (type) {
    case RecordingType::fullscreen: return CaptureType::fullScreen;
    case RecordingType::window: return CaptureType::window;
    case RecordingType::area: return CaptureType::region;
    case RecordingType::camera: return std::nullopt;
    }
    // Reached only by values outside the enumerators.
    return std::nullopt;
}

}  // namespace kestrum::app
