#pragma once

#include "channel/contracts/contract.h"

#include <QByteArray>

// "screen_capture_kit_plugin": displays and windows, screenshots (direct and
// picked on the host's overlays), the recording pickers, and recordings.
namespace kestrum::contracts::screen_capture {

inline constexpr QLatin1String kChannel{"screen_capture_kit_plugin"};

namespace method {
// No arguments; a Boolean: whether the screen may be captured.
inline constexpr QLatin1String requestPermissions{"requestPermissions"};
// No arguments; a list of display descriptions. Error: GET_DISPLAYS_ERROR.
inline constexpr QLatin1String getDisplays{"getDisplays"};
// No arguments; a list of window descriptions. Error: GET_WINDOWS_ERROR.
inline constexpr QLatin1String getWindows{"getWindows"};
// No arguments; an InteractiveSelection map, or null when cancelled.
inline constexpr QLatin1String startInteractiveWindowSelection{"startInteractiveWindowSelection"};
inline constexpr QLatin1String startInteractiveDisplaySelection{"startInteractiveDisplaySelection"};
inline constexpr QLatin1String startInteractiveAreaSelection{"startInteractiveAreaSelection"};
// A CaptureDisplayRequest, CaptureWindowRequest or CaptureAreaRequest; PNG bytes.
// Errors: INVALID_ARGUMENTS, CAPTURE_ERROR.
inline constexpr QLatin1String captureDisplay{"captureDisplay"};
inline constexpr QLatin1String captureWindow{"captureWindow"};
inline constexpr QLatin1String captureArea{"captureArea"};
// No arguments; PNG bytes (for the area an AreaCapture map). Errors:
// NO_SELECTION when nothing was picked, CAPTURE_ERROR; for the window
// WINDOW_PICK_UNAVAILABLE when the desktop lets no application pick one.
inline constexpr QLatin1String captureInteractiveWindow{"captureInteractiveWindow"};
inline constexpr QLatin1String captureInteractiveDisplay{"captureInteractiveDisplay"};
inline constexpr QLatin1String captureInteractiveArea{"captureInteractiveArea"};
// A RecordingRequest; true. Errors: INVALID_ARGUMENTS when not a map, NO_ROOM
// when the output's folder has too little free space, RECORDING_ERROR.
inline constexpr QLatin1String startRecording{"startRecording"};
// No arguments; true. Errors: STOP_ERROR; WRITE_FAILED when the file could not
// be written whole (a full disk): the message says why, the details are a
// WriteProblem, and the file plays up to where it was written.
inline constexpr QLatin1String stopRecording{"stopRecording"};
// No arguments; a Boolean.
inline constexpr QLatin1String isRecording{"isRecording"};
// A map with "outputPath", a recording left unfinished (a fragmented MP4);
// true once the file there is a plain MP4, rewritten without re-encoding.
// Errors: INVALID_ARGUMENTS, RECORDING_ERROR (the file stays as it was).
inline constexpr QLatin1String finishRecordingFile{"finishRecordingFile"};
// No arguments; a RecordingStatus map (recording_status_contract.h),
// which also tells when the file could not be written on.
inline constexpr QLatin1String recordingStatus{"recordingStatus"};
}  // namespace method

namespace key {
inline constexpr QLatin1String type{"type"};
inline constexpr QLatin1String windowId{"windowId"};
inline constexpr QLatin1String displayId{"displayId"};
inline constexpr QLatin1String x{"x"};
inline constexpr QLatin1String y{"y"};
inline constexpr QLatin1String width{"width"};
inline constexpr QLatin1String height{"height"};
inline constexpr QLatin1String name{"name"};
inline constexpr QLatin1String saveAs{"saveAs"};
inline constexpr QLatin1String imageBytes{"imageBytes"};
inline constexpr QLatin1String outputPath{"outputPath"};
inline constexpr QLatin1String frameRate{"frameRate"};
inline constexpr QLatin1String includeAudio{"includeAudio"};
inline constexpr QLatin1String microphoneDevice{"microphoneDevice"};
// Display descriptions ("getDisplays") besides displayId, name, width and height.
inline constexpr QLatin1String logicalWidth{"logicalWidth"};
inline constexpr QLatin1String logicalHeight{"logicalHeight"};
inline constexpr QLatin1String scaleFactor{"scaleFactor"};
// Window descriptions ("getWindows") besides windowId, x, y, width and height.
inline constexpr QLatin1String title{"title"};
inline constexpr QLatin1String ownerName{"ownerName"};
// WriteProblem
inline constexpr QLatin1String message{"message"};
inline constexpr QLatin1String keptSeconds{"keptSeconds"};
inline constexpr QLatin1String path{"path"};
}  // namespace key

namespace error {
inline constexpr QLatin1String invalidArguments = kInvalidArguments;
inline constexpr QLatin1String getDisplaysError{"GET_DISPLAYS_ERROR"};
inline constexpr QLatin1String getWindowsError{"GET_WINDOWS_ERROR"};
inline constexpr QLatin1String captureError{"CAPTURE_ERROR"};
inline constexpr QLatin1String noSelection{"NO_SELECTION"};
inline constexpr QLatin1String windowPickUnavailable{"WINDOW_PICK_UNAVAILABLE"};
inline constexpr QLatin1String recordingError{"RECORDING_ERROR"};
inline constexpr QLatin1String stopError{"STOP_ERROR"};
inline constexpr QLatin1String noRoom{"NO_ROOM"};
inline constexpr QLatin1String writeFailed{"WRITE_FAILED"};
}  // namespace error

// The messages of the errors whose text the channel gives (all others carry
// the failure's own description).
namespace message {
inline constexpr QLatin1String missingDisplayId{"Missing displayId"};
inline constexpr QLatin1String missingWindowId{"Missing windowId"};
inline constexpr QLatin1String missingAreaParameters{"Missing area parameters"};
inline constexpr QLatin1String invalidArguments{"Invalid arguments"};
inline constexpr QLatin1String missingRequiredArguments{"Missing required arguments"};
inline constexpr QLatin1String noWindowSelected{"No window selected"};
inline constexpr QLatin1String noDisplaySelected{"No display selected"};
inline constexpr QLatin1String noAreaSelected{"No area selected"};
}  // namespace message

// The "type" of an InteractiveSelection: what was picked.
namespace selection_type {
inline constexpr QLatin1String window{"window"};
inline constexpr QLatin1String display{"display"};
inline constexpr QLatin1String area{"area"};
}  // namespace selection_type

// What a recording captures; its name is the request's "type".
enum class CaptureType { fullScreen, window, region };

// "fullScreen", "window" or "region".
QString captureTypeName(CaptureType type);
// The capture type a name stands for; none for any other text.
std::optional<CaptureType> captureTypeNamed(const QString& name);

// One entry of the "getDisplays" answer.
struct DisplayDescription {
    uint32_t displayId = 0;
    QString name;
    // The matched screen's size in physical pixels; 0 without a screen.
    int64_t width = 0;
    int64_t height = 0;
    // The display's size in points.
    int64_t logicalWidth = 0;
    int64_t logicalHeight = 0;
    double scaleFactor = 1;

    // The seven keys in this order; the identifier and sizes as integers.
    channel::ValueMap toMap() const;

    bool operator==(const DisplayDescription&) const = default;
};

// One entry of the "getWindows" answer; the frame in top-left global points.
struct WindowDescription {
    uint32_t windowId = 0;
    QString title;
    QString ownerName;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The seven keys in this order; the identifier as an integer, the frame as reals.
    channel::ValueMap toMap() const;

    bool operator==(const WindowDescription&) const = default;
};

// "captureDisplay".
struct CaptureDisplayRequest {
    uint32_t displayId = 0;

    channel::ValueMap toMap() const;
    // Refused (INVALID_ARGUMENTS, "Missing displayId") unless a map whose
    // "displayId" is exactly an unsigned 32-bit number.
    static Parsed<CaptureDisplayRequest> fromArguments(const channel::Value& arguments);

    bool operator==(const CaptureDisplayRequest&) const = default;
};

// "captureWindow".
struct CaptureWindowRequest {
    uint32_t windowId = 0;

    channel::ValueMap toMap() const;
    // Refused (INVALID_ARGUMENTS, "Missing windowId") as for the display.
    static Parsed<CaptureWindowRequest> fromArguments(const channel::Value& arguments);

    bool operator==(const CaptureWindowRequest&) const = default;
};

// "captureArea": a rectangle of one display, in points.
struct CaptureAreaRequest {
    uint32_t displayId = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    channel::ValueMap toMap() const;
    // Refused (INVALID_ARGUMENTS, "Missing area parameters") unless a map with
    // all five keys: the identifier as for the display, the others finite
    // numbers (integers included).
    static Parsed<CaptureAreaRequest> fromArguments(const channel::Value& arguments);

    bool operator==(const CaptureAreaRequest&) const = default;
};

// The answer of "captureInteractiveArea".
struct AreaCapture {
    // The PNG; none when the answer holds none.
    std::optional<QByteArray> imageBytes;
    // The user ended the pick with the save button.
    bool saveAs = false;

    // "imageBytes" and "saveAs".
    channel::ValueMap toMap() const;
    // Anything but a map, or a map without "imageBytes" (or with null there),
    // has no image. Refused when "imageBytes" is not byte data or "saveAs" is
    // neither null nor a Boolean.
    static Parsed<AreaCapture> fromAnswer(const channel::Value& answer);

    bool operator==(const AreaCapture&) const = default;
};

// One finished pick of the host's overlays: the answer of the three
// "startInteractive…Selection" methods.
struct InteractiveSelection {
    // "window", "display" or "area".
    QString type;
    // A window pick's window; none for the others.
    std::optional<int64_t> windowId;
    // The display of a display or area pick; none for a window pick.
    std::optional<int64_t> displayId;
    // Where the pick lies, in points.
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    QString name;
    // An area pick ended with the save button.
    bool saveAs = false;

    // The nine keys, in this order, each present: identifiers as integers or
    // null, the frame as reals.
    channel::ValueMap toMap() const;
    // Never refuses: identifiers are an integer as is, a real truncated, a
    // text parsed as a decimal integer, anything else none; coordinates a
    // number as a real, a text parsed as a real, anything else 0; texts the
    // value's text form, empty when absent; "saveAs" true only for true.
    static InteractiveSelection fromMap(const channel::ValueMap& map);

    bool operator==(const InteractiveSelection&) const = default;
};

// "startRecording": what to record and where to write it. The UI module sends
// every key (an identifier the type does not need as null); the host keeps
// what it can read and checks per type what it needs.
struct RecordingRequest {
    // A capture type's name; the host refuses any other text only after it
    // has looked at the screen content.
    QString type;
    std::optional<int64_t> windowId;
    std::optional<int64_t> displayId;
    // The area, in points; the host needs them for "region" only.
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> width;
    std::optional<double> height;
    QString outputPath;
    int frameRate = kDefaultFrameRate;
    bool includeAudio = false;
    // A sound-server source mixed in; empty for none.
    QString microphoneDevice;

    static constexpr int kDefaultFrameRate = 30;
    // Beyond this no X server delivers frames anyway.
    static constexpr int kMaximumFrameRate = 240;

    std::optional<CaptureType> captureType() const { return captureTypeNamed(type); }
    // The identifiers as the system's numbers; none when absent or not an
    // unsigned 32-bit number.
    std::optional<uint32_t> windowNumber() const;
    std::optional<uint32_t> displayNumber() const;

    // The ten keys in order, each present; "microphoneDevice" follows only
    // when a microphone is recorded. The frame rate travels as a 32-bit integer.
    channel::ValueMap toMap() const;
    // Refused (RECORDING_ERROR, "Missing required arguments") without a text
    // "type" and "outputPath". The rest is read leniently: identifiers and
    // coordinates only when exact (as for the capture requests), the frame
    // rate when a whole number from 1 to 240 (else 30), "includeAudio" only a
    // Boolean, "microphoneDevice" only a text.
    static Parsed<RecordingRequest> fromMap(const channel::ValueMap& map);

    bool operator==(const RecordingRequest&) const = default;
};

// A recording whose file could not be written whole (the details of
// stopRecording's WRITE_FAILED): why, how many seconds
// of it play, and where the file is (known once it is finished).
struct WriteProblem {
    QString message;
    double keptSeconds = 0;
    QString path;

    channel::ValueMap toMap() const;
    // None unless a map with a text "message"; the rest is read leniently.
    static std::optional<WriteProblem> fromValue(const channel::Value& value);

    bool operator==(const WriteProblem&) const = default;
};

}  // namespace kestrum::contracts::screen_capture
