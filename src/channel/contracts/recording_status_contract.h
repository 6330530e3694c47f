#pragma once

#include "channel/value.h"

#include <QLatin1String>

#include <optional>

// "recordingStatus" on "screen_capture_kit_plugin": no arguments; a
// RecordingStatus map, answered at once. The UI module asks it right after a
// start (which sound it has) and while the recording runs (whether its
// target is still there).
namespace kestrum::contracts::screen_capture {

namespace status_key {
inline constexpr QLatin1String recording{"recording"};
inline constexpr QLatin1String lost{"lost"};
inline constexpr QLatin1String missingSystemSound{"missingSystemSound"};
inline constexpr QLatin1String missingMicrophone{"missingMicrophone"};
}  // namespace status_key

// The running recording, or none (all false).
struct RecordingStatus {
    // Why the target went: "windowClosed", "displayGone", "streamEnded".
    enum class Lost { windowClosed, displayGone, streamEnded };

    // A file is written and frames still come.
    bool recording = false;
    // The target went before the stop; the file ends where it went.
    std::optional<Lost> lost;
    // Asked for but not recorded (the sound server had none of it).
    bool missingSystemSound = false;
    bool missingMicrophone = false;

    // The four keys; "lost" is null while the target is there.
    channel::ValueMap toMap() const;
    // Never refuses: anything but true is false, an unknown "lost" none.
    static RecordingStatus fromAnswer(const channel::Value& answer);

    bool operator==(const RecordingStatus&) const = default;
};

}  // namespace kestrum::contracts::screen_capture
