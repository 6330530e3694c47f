#pragma once

#include "channel/contracts/contract.h"

#include <QString>

#include <optional>

// "com.kestrum.commands/methods": the host asks the UI module to carry out what
// a command line asked for, with the same flows as the main window's buttons.
//
//   "captureScreenshot" CaptureRequest → CaptureAnswer; errors "CANCELLED"
//       (nothing picked), "CAPTURE_FAILED", "SAVE_FAILED" (the image is shown,
//       the file is not written), "INVALID_ARGUMENTS", "UNAVAILABLE"
//   "startRecording" RecordRequest → null once the recording runs; errors
//       "CANCELLED", "RECORDING_FAILED", "INVALID_ARGUMENTS", "UNAVAILABLE"
//   "stopRecording" → StopAnswer; errors "STOP_FAILED" (nothing records, or no
//       file came of it, or the file is kept with a problem: cut short by a
//       full disk, or not saved into the recordings folder; then the details
//       are a StopAnswer with where it is), "UNAVAILABLE"
//   "finishBeforeQuit" → StopAnswer once nothing records any more: a running
//       recording is stopped like "stopRecording" (its path answered), a
//       countdown ended; null path when nothing was recording; error
//       "STOP_FAILED", "UNAVAILABLE"
//   anything else → not implemented
namespace kestrum::contracts::commands {

inline constexpr QLatin1String kChannel{"com.kestrum.commands/methods"};

namespace method {
inline constexpr QLatin1String captureScreenshot{"captureScreenshot"};
inline constexpr QLatin1String startRecording{"startRecording"};
inline constexpr QLatin1String stopRecording{"stopRecording"};
inline constexpr QLatin1String finishBeforeQuit{"finishBeforeQuit"};
}  // namespace method

namespace key {
inline constexpr QLatin1String mode{"mode"};
inline constexpr QLatin1String savePath{"savePath"};
inline constexpr QLatin1String savedPath{"savedPath"};
inline constexpr QLatin1String path{"path"};
inline constexpr QLatin1String problem{"problem"};
}  // namespace key

// What to pick: screenshots know "rectangle" for an area, recordings "area".
namespace mode {
inline constexpr QLatin1String fullscreen{"fullscreen"};
inline constexpr QLatin1String window{"window"};
inline constexpr QLatin1String rectangle{"rectangle"};
inline constexpr QLatin1String area{"area"};
}  // namespace mode

namespace error {
inline constexpr QLatin1String invalidArguments = kInvalidArguments;  // "INVALID_ARGUMENTS"
inline constexpr QLatin1String cancelled{"CANCELLED"};
inline constexpr QLatin1String captureFailed{"CAPTURE_FAILED"};
inline constexpr QLatin1String saveFailed{"SAVE_FAILED"};
inline constexpr QLatin1String recordingFailed{"RECORDING_FAILED"};
inline constexpr QLatin1String stopFailed{"STOP_FAILED"};
inline constexpr QLatin1String unavailable{"UNAVAILABLE"};
}  // namespace error

namespace message {
inline constexpr QLatin1String captureArguments{"captureScreenshot needs a mode and an absolute savePath or null"};
inline constexpr QLatin1String recordingArguments{"startRecording needs a mode: fullscreen, window or area"};
inline constexpr QLatin1String mainWindowGone{"the main window is gone"};
}  // namespace message

// "captureScreenshot": what to pick, and the new file to save it in (none:
// the preferences decide).
struct CaptureRequest {
    QString mode;
    std::optional<QString> savePath;

    // "mode" and "savePath" (null when none).
    channel::ValueMap toMap() const;
    // Refused (INVALID_ARGUMENTS) unless a map whose "mode" is "fullscreen",
    // "window" or "rectangle" and whose "savePath" is null, missing or an
    // absolute path.
    static Parsed<CaptureRequest> fromArguments(const channel::Value& arguments);

    bool operator==(const CaptureRequest&) const = default;
};

// The answer of "captureScreenshot": the file written, if one was.
struct CaptureAnswer {
    std::optional<QString> savedPath;

    channel::ValueMap toMap() const;
    // Anything without a text under "savedPath" saved nothing.
    static CaptureAnswer fromAnswer(const channel::Value& answer);

    bool operator==(const CaptureAnswer&) const = default;
};

// "startRecording": what to pick.
struct RecordRequest {
    QString mode;

    channel::ValueMap toMap() const;
    // Refused (INVALID_ARGUMENTS) unless a map whose "mode" is "fullscreen",
    // "window" or "area".
    static Parsed<RecordRequest> fromArguments(const channel::Value& arguments);

    bool operator==(const RecordRequest&) const = default;
};

// The answer of "stopRecording": the finished file, and what it lacks when
// it was kept with a problem (its target went, sound that was asked for is
// not in it).
struct StopAnswer {
    std::optional<QString> path;
    std::optional<QString> problem;

    channel::ValueMap toMap() const;
    // Anything without a text under "path" names no file; "problem" follows
    // only when there is one.
    static StopAnswer fromAnswer(const channel::Value& answer);

    bool operator==(const StopAnswer&) const = default;
};

}  // namespace kestrum::contracts::commands
