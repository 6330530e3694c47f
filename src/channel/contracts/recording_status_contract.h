#pragma once

#include "channel/value.h"

#include <QLatin1String>
#include <QString>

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
inline constexpr QLatin1String writeFailure{"writeFailure"};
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
    // Why the file could not be written on (a full disk), once it could not:
    // the recording has then stopped by itself, and the stop finishes it.
    std::optional<QString> writeFailure;

    // The five keys; "lost" and "writeFailure" are null while all is well.
    channel::ValueMap toMap() const;
    // Never refuses: anything but true is false, an unknown "lost" none, a
    // "writeFailure" that is no text none.
    static RecordingStatus fromAnswer(const channel::Value& answer);

    bool operator==(const RecordingStatus&) const = default;
};

}  // namespace kestrum::contracts::screen_capture
