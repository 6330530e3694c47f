#pragma once

#include <QStringList>

// Every key the UI module looks up in the string tables. Code names a text
// through these constants (l10n::screenshotFailed), never through a bare
// literal, so this list is exactly the set of keys each table must hold.
#define KESTRUM_LOCALIZATION_KEYS(X)                                                                   \
    /* dashboard notices */                                                                            \
    X(screenshotFailed) X(screenshotCopiedSuccess) X(failedToCopyImage) X(screenshotSavedSuccess)      \
    X(screenshotSaveFailed) X(recordingStarted) X(recordingFailed) X(stoppingRecording)                \
    X(recordingStopped) X(recordingEmptyFile) X(stopRecordingFailed) X(videoPathCopied)                \
    X(failedToCopyVideo) X(videoSavedSuccess) X(videoSaveFailed) X(windowPickUnavailable)              \
    X(recordingsRecovered) X(recordingsNotRecovered)                                                   \
    X(recordingCutShort) X(recordingNotSaved) X(recordingKeptIn)                                       \
    /* recordings kept with a problem */                                                               \
    X(recordingWindowClosed) X(recordingDisplayGone) X(recordingStreamEnded)                           \
    X(recordingWithoutSystemSound) X(recordingWithoutMicrophone)                                       \
    /* recording flow */                                                                               \
    X(failedToInitializeRecording) X(startingIn)                                                       \
    /* video result */                                                                                 \
    X(saveRecording) X(play) X(pause)                                                                  \
    /* screen-recording permission dialog */                                                           \
    X(permissionRequired) X(screenRecordingPermissionText) X(cancel) X(openSettings)                   \
    /* dashboard tool bar */                                                                           \
    X(new_) X(stop) X(capture) X(record) X(settings) X(fullscreenScreenshot) X(windowScreenshot)       \
    X(areaScreenshot) X(fullscreenRecording) X(windowRecording) X(areaRecording) X(recordCamera)       \
    X(recordSystemAudio) X(recordMicAudio) X(countdownTime) X(none) X(second) X(seconds)               \
    /* image action buttons */                                                                         \
    X(save) X(copy)                                                                                    \
    /* editing tools */                                                                                \
    X(rectangle) X(circle) X(arrow) X(draw) X(mosaic) X(text) X(undo) X(redo) X(stroke) X(color)       \
    X(textSize) X(textColor) X(colorRed) X(colorBlue) X(colorGreen) X(colorYellow) X(colorGrey)        \
    X(colorWhite) X(imageEditor)                                                                       \
    /* capture tab */                                                                                  \
    X(rectangleInstructionsWithHotkey) X(windowInstructionsWithHotkey)                                 \
    X(fullscreenInstructionsWithHotkey) X(freeformInstructions)                                        \
    /* record tab */                                                                                   \
    X(fullscreenRecordingInstructionsWithHotkey) X(windowRecordingInstructionsWithHotkey)              \
    X(areaRecordingInstructionsWithHotkey) X(cameraRecordingInstructions) X(stopRecordingHotkey)       \
    /* settings screen ("settings" above doubles as its title) */                                      \
    X(language) X(followSystem) X(theme) X(lightMode) X(darkMode) X(screenshotSettings)                \
    X(recordingSettings) X(autoCopyToClipboard) X(autoSaveToFile) X(defaultSavePath) X(chooseFolder)   \
    X(screenshotSaveFolderUpdated) X(recordingSaveFolderUpdated) X(back)                               \
    /* settings screen, where the desktop gives no global keys */                                      \
    X(keyboardShortcuts) X(globalShortcutsUnavailable) X(shortcutCommand) X(shortcutKeys)              \
    /* folder permission dialog (title and "cancel" as above) */                                      \
    X(folderPermissionText) X(showInFileManager)                                                       \
    /* saving problems */                                                                              \
    X(saveFolderUnusable) X(noSaveFolderUsable) X(savedInsteadTo) X(reasonDiskFull)                    \
    X(reasonFolderNotWritable) X(reasonFolderMissing) X(reasonNameTaken) X(reasonWriteError)           \
    /* screenshot notices and the area tool bar */                                                     \
    X(openFolder) X(confirm)                                                                           \
    /* options pop-up, tool bar hint and instructions of an unknown tab */                             \
    X(brushSize) X(selectMode) X(tabContentNotImplemented) X(failedToTakeScreenshot)                   \
    /* settings screen: developer options and the clear-data dialog */                                 \
    X(developerOptions) X(developerOptionsWarning) X(clearAppPreferences) X(clearAllPreferencesTitle)   \
    X(clearAllPreferencesText) X(clearData) X(preferencesCleared) X(globalHotkeysNeedX11)             \
    /* the notice of a finished recording */                                                           \
    X(recordingFile) X(recordingSize)

namespace kestrum::app::l10n {

namespace detail {
// "new" is a C++ keyword, so its constant is new_; the key itself has no underscore.
constexpr const char* keyText(const char* name)
{
    return name[0] == 'n' && name[1] == 'e' && name[2] == 'w' && name[3] == '_' && name[4] == '\0' ? "new" : name;
}
}  // namespace detail

#define KESTRUM_DECLARE_KEY(name) inline constexpr const char* name = detail::keyText(#name);
KESTRUM_LOCALIZATION_KEYS(KESTRUM_DECLARE_KEY)
#undef KESTRUM_DECLARE_KEY

// All keys, in table order.
const QStringList& allKeys();

}  // namespace kestrum::app::l10n
