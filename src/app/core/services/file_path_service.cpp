/*
 * Finds the folder that screenshots and recordings are saved to, and reads and writes the user's
 * stored choices. A folder request tries the saved path first, then the user folders, then a
 * folder in the application's data, and takes the first directory that passes the permission
 * check; a private temporary folder is what remains. The SaveFolder that comes back also tells
 * which saved choice was passed over and why. Settings are read from QSettings on each call and
 * written through PreferencesStore; the service itself remembers only which bad values it has
 * already logged.
 */
#include "core/services/file_path_service.h"

#include "core/services/detached_task.h"
#include "core/services/permissions_service.h"
#include "core/services/preference_keys.h"
#include "core/services/preferences_store.h"
#include "core/services/recording_temp_folder.h"
#include "platform/log_text.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <limits>

namespace kestrum::app {

namespace {

// A missing key gives the fallback. In stored text, "false", "0" and the empty string read as
// false, anything else as true.
bool readBool(const char* key, bool fallback = false) { return QSettings().value(key, fallback).toBool(); }

QString readText(const char* key, const char* fallback)
{
    return QSettings().value(key, QString::fromLatin1(fallback)).toString();
}

bool write(const char* key, const QVariant& value)
{
    return PreferencesStore::setValue(QString::fromLatin1(key), value);
}

// A folder that defaultFolder() may use. createParents decides between mkpath, which also makes
// missing folders above it, and mkdir, which fails when the parent is missing.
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
    // The inner braces give only the path, so createParents stays true and a missing Downloads
    // folder is made along with the Kestrum folder in it.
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
    // mkpath also answers true for a folder that already exists. The exception ends the search in
    // defaultFolder(), whose handler logs it and moves on to the private folder.
    if (appData.isEmpty() || !QDir().mkpath(appData))
        throw ServiceError(QStringLiteral("the application data folder is not available"));
    return {appData + (recordings ? QStringLiteral("/Recordings") : QStringLiteral("/Screenshots")), false};
}

// Fills in the path alone; savedOrDefaultFolder() and defaultFolder() add the remaining fields
// where they apply.
SaveFolder folderAt(const QString& path)
{
    SaveFolder folder;
    folder.path = path;
    return folder;
}

// Why a folder the user chose cannot take files, as far as it can be seen here.
platform::FileFailure problemOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return platform::FileFailure::noFolder;  // missing, or a link to nothing
    if (!info.isDir())
        return platform::FileFailure::noFolder;  // a file in the way
    // Not even a page left: the disk is full rather than closed to us.
    const QStorageInfo storage(path);
    // A read-only volume is left out because it may well report 0 bytes free, yet its problem is
    // not a full disk. On a writable one, 4095 bytes free gives noSpace and 4096 falls through to
    // notWritable.
    if (storage.isValid() && !storage.isReadOnly() && storage.bytesAvailable() < 4096)
        return platform::FileFailure::noSpace;
    return platform::FileFailure::notWritable;
}

// The last resort: never the shared temporary folder itself, where others
// could read the files or plant links at their names, but a private folder of
// ours inside it. Empty when even that cannot be had.
QString privateFallbackFolder(const QString& errorPrefix)
{
    try {
        // Screenshots end up in this same folder, since only the log prefix depends on the kind.
        // The call may throw, which is turned into a log line and an empty path here, so that
        // defaultFolder() can still answer.
        return privateRecordingFolder();
    } catch (...) {
        qWarning().noquote() << errorPrefix + currentErrorText();
    }
    return {};
}

}  // namespace

// Made on the first call, with the application object of that moment as its parent, so the
// QCoreApplication should be constructed before anything asks for the service.
FilePathService& FilePathService::instance()
{
    static FilePathService* shared = new FilePathService(QCoreApplication::instance());
    return *shared;
}

FilePathService::FilePathService(QObject* parent) : QObject(parent), permissions_(PermissionsService::instance()) {}

// Passes on the path only. A caller that has to tell the user why the chosen folder was not used
// needs resolveScreenshotFolder() instead. An empty path means that no folder could be had.
QCoro::Task<QString> FilePathService::getScreenshotSavePath()
{
    const SaveFolder folder = co_await resolveScreenshotFolder();
    co_return folder.path;
}
QCoro::Task<QString> FilePathService::getRecordingSavePath()
{
    const SaveFolder folder = co_await resolveRecordingFolder();
    co_return folder.path;
}
QCoro::Task<SaveFolder> FilePathService::resolveScreenshotFolder() { return savedOrDefaultFolder(Kind::screenshots); }
QCoro::Task<SaveFolder> FilePathService::resolveRecordingFolder() { return savedOrDefaultFolder(Kind::recordings); }
// Ignores the folder saved in the settings and may create the default one, as defaultFolder()
// does.
QCoro::Task<QString> FilePathService::_getDefaultScreenshotsPath()
{
    const SaveFolder folder = co_await defaultFolder(Kind::screenshots);
    co_return folder.path;
}
QCoro::Task<QString> FilePathService::_getDefaultRecordingsPath()
{
    const SaveFolder folder = co_await defaultFolder(Kind::recordings);
    co_return folder.path;
}

// Honours the saved folder while it is a directory with permission, else answers the default
// together with the reason. If "/media/stick/shots" was chosen and the stick is gone, the path is
// the default folder, unusableChoice is "/media/stick/shots" and choiceProblem is noFolder.
QCoro::Task<SaveFolder> FilePathService::savedOrDefaultFolder(Kind kind)
{
    const bool recordings = kind == Kind::recordings;
    const QVariant saved = QSettings().value(recordings ? prefs::recordingSavePath : prefs::screenshotSavePath);
    QString unusable;
    if (saved.isValid() && !saved.toString().isEmpty()) {
        const QString path = saved.toString();
        // Noted before the checks, so that both a missing folder and a refused one are reported
        // below. With no saved path, or an empty one, it stays empty and the default counts as the
        // normal case.
        unusable = path;
        // A folder deleted since it was chosen falls back without a log line; the key is kept.
        if (QFileInfo(path).isDir()) {
            const bool permitted = co_await permissions_.checkFileAccessPermission(path);
            if (permitted)
                co_return folderAt(path);
            qInfo().noquote() << (recordings ? QStringLiteral("No permission for saved recording path: ")
                                             : QStringLiteral("No permission for saved screenshot path: ")) +
                                     platform::logSafe(path) + QStringLiteral(", using default");
        }
    }
    SaveFolder folder = co_await defaultFolder(kind);
    if (!unusable.isEmpty()) {
        folder.unusableChoice = unusable;
        folder.choiceProblem = problemOf(unusable);
    }
    co_return folder;
}

// Takes the first candidate that exists or can be created and is permitted. A failed creation or a
// refused permission only moves on to the next one, while an exception ends the whole search and
// leads to the private folder.
QCoro::Task<SaveFolder> FilePathService::defaultFolder(Kind kind)
{
    const bool recordings = kind == Kind::recordings;
    const QString errorPrefix = recordings ? QStringLiteral("Error creating recordings directory: ")
                                           : QStringLiteral("Error creating screenshots directory: ");
    try {
        const QList<Candidate> users = userCandidates(recordings);
        // Runs one step past the list: with three user folders, i = 0 to 2 are those and i = 3 is
        // the data folder. dataCandidate() is called only at that last step, because it creates
        // the data folder and can throw.
        for (qsizetype i = 0; i <= users.size(); ++i) {
            const Candidate candidate = i < users.size() ? users.at(i) : dataCandidate(recordings);
            if (!QFileInfo(candidate.path).isDir()) {
                const bool created =
                    candidate.createParents ? QDir().mkpath(candidate.path) : QDir().mkdir(candidate.path);
                // A folder that cannot be made (a read-only Downloads, a file in the
                // way) only rules out this candidate; the next may well be usable.
                if (!created) {
                    qWarning().noquote() << errorPrefix + QStringLiteral("cannot create ") +
                                                platform::logSafe(candidate.path);
                    continue;
                }
            }
            const QString path = candidate.path;
            const bool permitted = co_await permissions_.checkFileAccessPermission(path);
            if (permitted)
                co_return folderAt(path);
        }
    } catch (...) {
        qWarning().noquote() << errorPrefix + currentErrorText();
    }
    // Reached when no candidate was permitted as well as after an exception. If the private folder
    // fails too, the path is empty and isPrivateFallback stays false, so callers have to check for
    // an empty path.
    SaveFolder fallback = folderAt(privateFallbackFolder(errorPrefix));
    fallback.isPrivateFallback = !fallback.path.isEmpty();
    co_return fallback;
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

// Gives back the stored text only if it matches one of allowed exactly, including case; otherwise
// the fallback. The setters do not check what they store, so this is where an unknown value is
// caught. The setting itself is not corrected.
QString FilePathService::readChoice(const char* key, const char* fallback, std::initializer_list<const char*> allowed)
{
    const QString stored = readText(key, fallback);
    for (const char* value : allowed) {
        if (stored == QLatin1String(value))
            return stored;
    }
    const QString name = QString::fromLatin1(key);
    // Key and value together mark what was logged. With activeTab holding "video", the first read
    // warns and later ones silently give the default; a different bad value warns again.
    const QString correction = name + QLatin1Char('=') + stored;
    if (!corrections_.contains(correction)) {
        corrections_.insert(correction);
        qWarning().noquote() << QStringLiteral("FilePathService: unknown stored %1 \"%2\", using \"%3\"")
                                    .arg(name, platform::logSafe(stored), QString::fromLatin1(fallback));
    }
    return QString::fromLatin1(fallback);
}

QCoro::Task<QString> FilePathService::getActiveTab()
{
    co_return readChoice(prefs::activeTab, prefs::defaultActiveTab, {"capture", "record"});
}
QCoro::Task<bool> FilePathService::setActiveTab(QString tab) { co_return write(prefs::activeTab, tab); }
QCoro::Task<QString> FilePathService::getCaptureMode()
{
    co_return readChoice(prefs::captureMode, prefs::defaultCaptureMode, {"fullscreen", "window", "rectangle"});
}
QCoro::Task<bool> FilePathService::setCaptureMode(QString mode) { co_return write(prefs::captureMode, mode); }
QCoro::Task<QString> FilePathService::getRecordingMode()
{
    co_return readChoice(prefs::recordingMode, prefs::defaultRecordingMode, {"fullscreen", "window", "area", "camera"});
}
QCoro::Task<bool> FilePathService::setRecordingMode(QString mode) { co_return write(prefs::recordingMode, mode); }
QCoro::Task<int> FilePathService::getCountdownTime()
{
    // Read wide and clamped: a hand-edited 99999999999999 must not wrap
    // around into some other large number of seconds.
    bool ok = false;
    // A stored -5 becomes 0 and 99999999999999 becomes 2147483647. Text such as "abc" clears ok
    // and gives the default, as does a missing key.
    const qlonglong stored = QSettings().value(prefs::countdownTime, prefs::defaultCountdownTime).toLongLong(&ok);
    co_return ok ? int(std::clamp<qlonglong>(stored, 0, std::numeric_limits<int>::max())) : prefs::defaultCountdownTime;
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

}  // namespace kestrum::app
