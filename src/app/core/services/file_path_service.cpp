#include "core/services/file_path_service.h"

#include "core/services/detached_task.h"
#include "core/services/folder_permission_dialog.h"
#include "core/services/preference_keys.h"
#include "features/permissions/permissions_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

namespace kestrum::app {

namespace {

bool readBool(const char* key, bool fallback = false) { return QSettings().value(key, fallback).toBool(); }

QString readText(const char* key, const char* fallback)
{
    return QSettings().value(key, QString::fromLatin1(fallback)).toString();
}

bool write(const char* key, const QVariant& value)
{
    QSettings settings;
    settings.setValue(key, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

struct Candidate {
    QString path;
    bool createParents = true;
};

// The user folders that default folders are looked for in, in order.
QList<Candidate> userCandidates(bool recordings)
{
    const auto userFolder = [](QStandardPaths::StandardLocation location) {
        return QStandardPaths::writableLocation(location) + QStringLiteral("/Kestrum");
    };
    if (recordings)
        return {{userFolder(QStandardPaths::DownloadLocation)},
                {userFolder(QStandardPaths::MoviesLocation)},
                {userFolder(QStandardPaths::DocumentsLocation)}};
    return {{userFolder(QStandardPaths::DownloadLocation)},
            {userFolder(QStandardPaths::DocumentsLocation)},
            {userFolder(QStandardPaths::PicturesLocation)}};
}

// After the user folders: a folder inside the application's data folder, made
// without parents. The data folder stands for the documents folder that the
// platform guarantees to exist, so it is created here when missing.
Candidate dataCandidate(bool recordings)
{
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (appData.isEmpty() || !QDir().mkpath(appData))
        throw ServiceError(QStringLiteral("the application data folder is not available"));
    return {appData + (recordings ? QStringLiteral("/Recordings") : QStringLiteral("/Screenshots")), false};
}

}  // namespace

FilePathService& FilePathService::instance()
{
    static FilePathService* shared = new FilePathService(QCoreApplication::instance());
    return *shared;
}

FilePathService::FilePathService(QObject* parent) : QObject(parent), permissions_(PermissionsService::instance()) {}

QCoro::Task<QString> FilePathService::getScreenshotSavePath() { return savedOrDefaultPath(Kind::screenshots); }
QCoro::Task<QString> FilePathService::getRecordingSavePath() { return savedOrDefaultPath(Kind::recordings); }
QCoro::Task<QString> FilePathService::_getDefaultScreenshotsPath() { return defaultPath(Kind::screenshots); }
QCoro::Task<QString> FilePathService::_getDefaultRecordingsPath() { return defaultPath(Kind::recordings); }

QCoro::Task<QString> FilePathService::savedOrDefaultPath(Kind kind)
{
    const bool recordings = kind == Kind::recordings;
    const QVariant saved = QSettings().value(recordings ? prefs::recordingSavePath : prefs::screenshotSavePath);
    if (saved.isValid()) {
        const QString path = saved.toString();
        // A folder deleted since it was chosen falls back silently; the key is kept.
        if (QFileInfo(path).isDir()) {
            const bool permitted = co_await permissions_.checkFileAccessPermission(path);
            if (permitted)
                co_return path;
            qInfo().noquote() << (recordings ? QStringLiteral("No permission for saved recording path: ")
                                             : QStringLiteral("No permission for saved screenshot path: ")) +
                                     path + QStringLiteral(", using default");
        }
    }
    if (recordings)
        co_return co_await _getDefaultRecordingsPath();
    co_return co_await _getDefaultScreenshotsPath();
}

QCoro::Task<QString> FilePathService::defaultPath(Kind kind)
{
    const bool recordings = kind == Kind::recordings;
    const QString errorPrefix = recordings ? QStringLiteral("Error creating recordings directory: ")
                                           : QStringLiteral("Error creating screenshots directory: ");
    try {
        const QList<Candidate> users = userCandidates(recordings);
        for (qsizetype i = 0; i <= users.size(); ++i) {
            const Candidate candidate = i < users.size() ? users.at(i) : dataCandidate(recordings);
            if (!QFileInfo(candidate.path).isDir()) {
                const bool created =
                    candidate.createParents ? QDir().mkpath(candidate.path) : QDir().mkdir(candidate.path);
                // A folder that cannot be made (a read-only Downloads, a file in the
                // way) only rules out this candidate; the next may well be usable.
                if (!created) {
                    qWarning().noquote() << errorPrefix + QStringLiteral("cannot create ") + candidate.path;
                    continue;
                }
            }
            const QString path = candidate.path;
            const bool permitted = co_await permissions_.checkFileAccessPermission(path);
            if (permitted)
                co_return path;
        }
    } catch (...) {
        qWarning().noquote() << errorPrefix + currentErrorText();
    }
    co_return QDir::tempPath();
}

QCoro::Task<bool> FilePathService::setScreenshotSavePath(QString path) { co_return write(prefs::screenshotSavePath, path); }
QCoro::Task<bool> FilePathService::setRecordingSavePath(QString path) { co_return write(prefs::recordingSavePath, path); }

QCoro::Task<bool> FilePathService::getAutoSaveScreenshotEnabled() { co_return readBool(prefs::autoSaveScreenshot); }
QCoro::Task<bool> FilePathService::setAutoSaveScreenshotEnabled(bool enabled)
{
    co_return write(prefs::autoSaveScreenshot, enabled);
}
QCoro::Task<bool> FilePathService::getAutoSaveRecordingEnabled() { co_return readBool(prefs::autoSaveRecording); }
QCoro::Task<bool> FilePathService::setAutoSaveRecordingEnabled(bool enabled)
{
    co_return write(prefs::autoSaveRecording, enabled);
}

QCoro::Task<QString> FilePathService::getActiveTab() { co_return readText(prefs::activeTab, prefs::defaultActiveTab); }
QCoro::Task<bool> FilePathService::setActiveTab(QString tab) { co_return write(prefs::activeTab, tab); }
QCoro::Task<QString> FilePathService::getCaptureMode() { co_return readText(prefs::captureMode, prefs::defaultCaptureMode); }
QCoro::Task<bool> FilePathService::setCaptureMode(QString mode) { co_return write(prefs::captureMode, mode); }
QCoro::Task<QString> FilePathService::getRecordingMode()
{
    co_return readText(prefs::recordingMode, prefs::defaultRecordingMode);
}
QCoro::Task<bool> FilePathService::setRecordingMode(QString mode) { co_return write(prefs::recordingMode, mode); }
QCoro::Task<int> FilePathService::getCountdownTime()
{
    co_return QSettings().value(prefs::countdownTime, prefs::defaultCountdownTime).toInt();
}
QCoro::Task<bool> FilePathService::setCountdownTime(int seconds) { co_return write(prefs::countdownTime, seconds); }

QCoro::Task<bool> FilePathService::getRecordCameraEnabled() { co_return readBool(prefs::recordCamera); }
QCoro::Task<bool> FilePathService::setRecordCameraEnabled(bool enabled) { co_return write(prefs::recordCamera, enabled); }
QCoro::Task<bool> FilePathService::getRecordSystemAudioEnabled() { co_return readBool(prefs::recordSystemAudio); }
QCoro::Task<bool> FilePathService::setRecordSystemAudioEnabled(bool enabled)
{
    co_return write(prefs::recordSystemAudio, enabled);
}
QCoro::Task<bool> FilePathService::getRecordMicAudioEnabled() { co_return readBool(prefs::recordMicAudio); }
QCoro::Task<bool> FilePathService::setRecordMicAudioEnabled(bool enabled)
{
    co_return write(prefs::recordMicAudio, enabled);
}

QCoro::Task<std::optional<QString>> FilePathService::selectFolder(QWidget* context)
{
    QPointer<QWidget> guard(context);
    try {
        const std::optional<QString> folder = co_await permissions_.selectFolderNative();
        if (!folder) {
            qInfo() << "No directory selected";
            co_return std::nullopt;
        }
        const QString path = *folder;
        qInfo().noquote() << QStringLiteral("Selected directory: ") + path;
        const bool permitted = co_await permissions_.checkFileAccessPermission(path);
        if (permitted)
            co_return path;
        qInfo().noquote() << QStringLiteral("No permission to access directory: ") + path;
        if (guard)
            showFolderPermissionDialog(guard, path);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Error selecting directory: ") + currentErrorText();
    }
    co_return std::nullopt;
}

}  // namespace kestrum::app
