#pragma once

// The keys of the preferences store (QSettings, native format) and the values
// used when a key is absent. Every key the application keeps between runs is
// listed here.
namespace kestrum::app::prefs {

inline constexpr const char* screenshotSavePath = "screenshot_save_path";
inline constexpr const char* recordingSavePath = "recording_save_path";
inline constexpr const char* autoSaveScreenshot = "auto_save_screenshot";
inline constexpr const char* autoSaveRecording = "auto_save_recording";
inline constexpr const char* activeTab = "active_tab";
inline constexpr const char* captureMode = "capture_mode";
inline constexpr const char* recordingMode = "recording_mode";
inline constexpr const char* countdownTime = "countdown_time";
inline constexpr const char* recordCamera = "record_camera";
inline constexpr const char* recordSystemAudio = "record_system_audio";
inline constexpr const char* recordMicAudio = "record_mic_audio";
inline constexpr const char* themeMode = "themeMode";
inline constexpr const char* followSystemLocale = "followSystemLocale";
inline constexpr const char* languageCode = "languageCode";
inline constexpr const char* countryCode = "countryCode";
// The folders the save panels last saved a screenshot and a recording into.
inline constexpr const char* lastScreenshotSaveFolder = "last_screenshot_save_folder";
inline constexpr const char* lastRecordingSaveFolder = "last_recording_save_folder";
// Whether the application may look for a newer release on the network.
inline constexpr const char* checkForUpdates = "check_for_updates";
// The main window's place and size (client area, Qt global coordinates).
inline constexpr const char* mainWindowGeometry = "main_window_geometry";
// The area last confirmed on the overlays, "WxH+X+Y" in layout points, for
// `kestrum capture area --last`.
inline constexpr const char* lastCaptureArea = "last_capture_area";

inline constexpr const char* defaultActiveTab = "capture";
inline constexpr const char* defaultCaptureMode = "rectangle";
inline constexpr const char* defaultRecordingMode = "fullscreen";
inline constexpr int defaultCountdownTime = 3;
inline constexpr bool defaultCheckForUpdates = true;

}  // namespace kestrum::app::prefs
