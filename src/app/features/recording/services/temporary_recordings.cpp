/*
 * Hands out paths for new recordings in a folder this process holds with a file lock, and deletes
 * a recording once it is both saved and off display. The two conditions can be met in either
 * order, so markSaved and setShown both end in removeIfDone, which acts only when both hold. When
 * the base folder changes, the current folder and its lock descriptor move to a list kept until
 * destruction, where the folders left empty are removed.
 */
#include "features/recording/services/temporary_recordings.h"

#include "core/services/recording_temp_folder.h"
#include "core/services/service_error.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum::app {

namespace {

// A recoverer that found the folder unlocked in the moment between its
// creation and the lock may have removed it: a few fresh tries.
constexpr int kFolderAttempts = 4;

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

TemporaryRecordings& TemporaryRecordings::instance()
{
    // The application object as parent deletes this instance with its other children; nothing else
    // would, since a function-local static pointer is not deleted at exit.
    static TemporaryRecordings* shared = new TemporaryRecordings(QCoreApplication::instance());
    return *shared;
}

TemporaryRecordings::TemporaryRecordings(QObject* parent) : QObject(parent) {}

TemporaryRecordings::~TemporaryRecordings()
{
    // With nothing on show, removeIfDone no longer spares the last shown file. The loop walks a
    // copy because removeIfDone takes entries out of saved_.
    shown_.reset();
    for (const QString& path : QSet<QString>(saved_))
        removeIfDone(path);
    if (lock_ >= 0)
        earlier_.push_back({folder_, lock_});
    for (const auto& [folder, lock] : earlier_) {
        // Empty, it goes; with unsaved recordings in it, the next start recovers them.
        if (::rmdir(QFile::encodeName(folder).constData()) != 0 && errno != ENOENT)
            qInfo().noquote() << QStringLiteral("Unsaved recordings stay for recovery at the next start in ") + folder;
        ::close(lock);
    }
}

void TemporaryRecordings::openFolder()
{
    // Found again each time, as before every recording: the temporary folder
    // may have been cleaned up, or TMPDIR may name another one now.
    const QString base = privateRecordingFolder();
    if (lock_ >= 0 && isPrivateFolder(folder_) && QFileInfo(folder_).absolutePath() == base)
        return;
    // A folder given up still holds its files for this process until it ends.
    if (lock_ >= 0)
        earlier_.push_back({std::exchange(folder_, QString()), std::exchange(lock_, -1)});
    QString failure;
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        // mkdtemp writes the chosen name over the X's in this buffer, so the calls below use the
        // real folder name.
        QByteArray pattern = QFile::encodeName(QDir(base).filePath(kSessionPrefix + QStringLiteral("XXXXXX")));
        if (!::mkdtemp(pattern.data()))
            throw ServiceError(QStringLiteral("Cannot create a folder in %1: %2").arg(base, systemError()));
        const int fd = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            failure = systemError();
            continue;
        }
        // The lock belongs to the opened folder, not to its name. Equal inode and device numbers
        // show that the name still leads to the locked folder; if it was removed or replaced
        // meanwhile, lstat fails or the numbers differ, and a new folder is tried.
        struct stat opened {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0
            && ::lstat(pattern.constData(), &named) == 0 && opened.st_ino == named.st_ino
            && opened.st_dev == named.st_dev) {
            folder_ = QFile::decodeName(pattern);
            lock_ = fd;
            return;
        }
        failure = QStringLiteral("it was taken over");
        ::close(fd);
    }
    throw ServiceError(QStringLiteral("Cannot hold a recording folder in %1: %2").arg(base, failure));
}

QString TemporaryRecordings::newRecordingPath()
{
    openFolder();
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return QDir(folder_).filePath(QStringLiteral("screen_recording_") + uuid + QStringLiteral(".mp4"));
}

bool TemporaryRecordings::holds(const QString& path) const
{
    return lock_ >= 0 && QFileInfo(path).absolutePath() == folder_;
}

void TemporaryRecordings::markSaved(const QString& path)
{
    if (!holds(path))
        return;
    saved_.insert(path);
    removeIfDone(path);
}

void TemporaryRecordings::setShown(const std::optional<QString>& path)
{
    if (shown_ == path)
        return;
    // shown_ changes first, otherwise removeIfDone would still take the previous file for the
    // shown one and keep it.
    const std::optional<QString> previous = std::exchange(shown_, path);
    if (previous)
        removeIfDone(*previous);
}

void TemporaryRecordings::removeIfDone(const QString& path)
{
    if (shown_ == path || !saved_.contains(path))
        return;
    saved_.remove(path);
    if (QFile::remove(path))
        qInfo().noquote() << QStringLiteral("Removed the temporary recording, saved before: ") + path;
    else if (QFileInfo::exists(path))
        qWarning().noquote() << QStringLiteral("Cannot remove the temporary recording ") + path;
}

}  // namespace kestrum::app
