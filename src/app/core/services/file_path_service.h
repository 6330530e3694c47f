#pragma once

#include "platform/safe_file.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace kestrum::app {

class PermissionsService;

// Where a file goes, and what happened on the way to that answer.
struct SaveFolder {
    QString path;  // empty when no folder at all can be had
    // The folder the user chose, when it could not be used, and why.
    QString unusableChoice;
    platform::FileFailure choiceProblem = platform::FileFailure::none;
    // The last resort: a private folder of ours (files there are owner-only).
    bool isPrivateFallback = false;
};

// Owns most preferences and decides where screenshots and recordings go: the
// folder the user chose while it is still usable, otherwise a default folder
// that is found, created and checked on demand. Nothing is cached; every call
// reads or writes the preferences store at once.
class FilePathService : public QObject {
    Q_OBJECT
public:
    static FilePathService& instance();

    QCoro::Task<QString> getScreenshotSavePath();
    QCoro::Task<QString> getRecordingSavePath();
    // The same folders, with what the caller needs to tell the user.
    QCoro::Task<SaveFolder> resolveScreenshotFolder();
    QCoro::Task<SaveFolder> resolveRecordingFolder();
    // The default recordings folder, whatever folder the user chose.
    QCoro::Task<QString> getDefaultRecordingSavePath() { return _getDefaultRecordingsPath(); }
    QCoro::Task<bool> setScreenshotSavePath(QString path);
    QCoro::Task<bool> setRecordingSavePath(QString path);

    QCoro::Task<bool> getAutoSaveScreenshotEnabled();
    QCoro::Task<bool> setAutoSaveScreenshotEnabled(bool enabled);
    QCoro::Task<bool> getAutoSaveRecordingEnabled();
    QCoro::Task<bool> setAutoSaveRecordingEnabled(bool enabled);

    QCoro::Task<QString> getActiveTab();
    QCoro::Task<bool> setActiveTab(QString tab);
    QCoro::Task<QString> getCaptureMode();
    QCoro::Task<bool> setCaptureMode(QString mode);
    QCoro::Task<QString> getRecordingMode();
    QCoro::Task<bool> setRecordingMode(QString mode);
    QCoro::Task<int> getCountdownTime();
    QCoro::Task<bool> setCountdownTime(int seconds);

    QCoro::Task<bool> getRecordCameraEnabled();
    QCoro::Task<bool> setRecordCameraEnabled(bool enabled);
    QCoro::Task<bool> getRecordSystemAudioEnabled();
    QCoro::Task<bool> setRecordSystemAudioEnabled(bool enabled);
    QCoro::Task<bool> getRecordMicAudioEnabled();
    QCoro::Task<bool> setRecordMicAudioEnabled(bool enabled);

private:
    explicit FilePathService(QObject* parent);

    QCoro::Task<QString> _getDefaultScreenshotsPath();
    QCoro::Task<QString> _getDefaultRecordingsPath();

    enum class Kind { screenshots, recordings };
    QCoro::Task<SaveFolder> savedOrDefaultFolder(Kind kind);
    QCoro::Task<SaveFolder> defaultFolder(Kind kind);
    // The stored text when it is one of allowed, else the default (each
    // distinct correction is logged once).
    QString readChoice(const char* key, const char* fallback, std::initializer_list<const char*> allowed);

    PermissionsService& permissions_;
    QSet<QString> corrections_;
};

}  // namespace kestrum::app
