#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace kestrum::app {

class PermissionsService;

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

    // The host's folder dialog, then an access check. A folder that fails the
    // check gives nothing and opens the permission dialog over context.
    QCoro::Task<std::optional<QString>> selectFolder(QWidget* context);

private:
    explicit FilePathService(QObject* parent);

    QCoro::Task<QString> _getDefaultScreenshotsPath();
    QCoro::Task<QString> _getDefaultRecordingsPath();

    enum class Kind { screenshots, recordings };
    QCoro::Task<QString> savedOrDefaultPath(Kind kind);
    QCoro::Task<QString> defaultPath(Kind kind);

    PermissionsService& permissions_;
};

}  // namespace kestrum::app
