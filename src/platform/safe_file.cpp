/*
 * Writes and copies files so that an existing file is not overwritten by accident and a failed
 * write does not leave its partial file behind. New files are created exclusively through NewFile,
 * filled by writeInto or copyInto, and kept only once finish has flushed and checked them. A taken
 * name is reported as its own kind of failure, which makes the retry loops go on to another name.
 * Replacing a file stages the content under a temporary name in the same folder and then renames
 * it over the target.
 */
#include "platform/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace kestrum::platform {

namespace {

// Names tried before giving up on finding a free one.
constexpr int kMaxNumberedNames = 10000;
constexpr qint64 kCopyChunk = 1 << 20;

// The grouping steers control as well as messages: withFreeName, replaceWith and canWriteInFolder
// try another name on nameTaken and stop at everything else.
FileFailure failureOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileFailure::noSpace;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileFailure::notWritable;
    case ENOENT:
    case ENOTDIR:
        return FileFailure::noFolder;
    case EEXIST:
    case EISDIR:
    case ELOOP:
        return FileFailure::nameTaken;
    default:
        return FileFailure::other;
    }
}

FileWriteResult failed(int error, const QString& path, const QString& what)
{
    return {{}, failureOf(error), QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error)))};
}

FileWriteResult failed(FileFailure failure, const QString& path, const QString& what)
{
    return {{}, failure, QStringLiteral("%1 %2").arg(what, path)};
}

// The process's umask still takes bits away from 0666, so the usual 022 leaves 0644.
mode_t modeFor(FileAccess access) { return access == FileAccess::ownerOnly ? 0600 : 0666; }

// write may accept fewer bytes than asked: if it takes 4 of 10, the loop goes on with the
// remaining 6. On false, errno still holds the cause, and callers read it at once.
bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// A file this process created exclusively. Unless committed, it is removed
// again when it goes out of scope, but only while the name still leads to the
// very file we created (someone who can write in the folder may have moved it).
class NewFile {
public:
    NewFile(const QString& path, FileAccess access) : path_(path), native_(QFile::encodeName(path))
    {
        do {
            // O_EXCL makes the check for the name and the creation one step, and it refuses a
            // symbolic link too, even a dangling one.
            fd_ = ::open(native_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modeFor(access));
        } while (fd_ < 0 && errno == EINTR);
        // Saved before fstat, which may set errno itself.
        error_ = fd_ < 0 ? errno : 0;
        // If fstat fails, the file's identity is unknown, so created_ stays false and the
        // destructor leaves the name alone.
        created_ = fd_ >= 0 && ::fstat(fd_, &identity_) == 0;
    }
    ~NewFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (created_ && !committed_)
            removeOwnFile();
    }
    // A copy would close the descriptor and remove the file a second time.
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int openError() const { return error_; }
    int fd() const { return fd_; }

    // Every byte on disk and the size as expected; otherwise the failure.
    FileWriteResult finish(qint64 expectedSize)
    {
        // Errors that write did not report, such as a failing disk, can surface here.
        if (::fsync(fd_) != 0)
            return failed(errno, path_, QStringLiteral("Cannot flush"));
        struct stat info {};
        if (::fstat(fd_, &info) != 0)
            return failed(errno, path_, QStringLiteral("Cannot check"));
        if (info.st_size != expectedSize)
            return failed(FileFailure::other, path_,
                          QStringLiteral("Incomplete write (%1 of %2 bytes) of").arg(info.st_size).arg(expectedSize));
        // fd_ is cleared before the close, so the destructor cannot close the number again after
        // another open has reused it.
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0)
            return failed(errno, path_, QStringLiteral("Cannot close"));
        // Set last: any earlier return leaves the file uncommitted, and the destructor removes it.
        committed_ = true;
        return {path_, FileFailure::none, {}};
    }

private:
    void removeOwnFile()
    {
        // Device and inode together identify a file. lstat looks at the name itself, so a link put
        // in its place does not pass for our file.
        struct stat now {};
        if (::lstat(native_.constData(), &now) == 0 && now.st_dev == identity_.st_dev &&
            now.st_ino == identity_.st_ino)
            ::unlink(native_.constData());
    }

    QString path_;
    QByteArray native_;
    int fd_ = -1;
    int error_ = 0;
    bool created_ = false;
    bool committed_ = false;
    // Device and inode as they were at creation; meaningful only while created_ is true.
    struct stat identity_ {};
};

// An open error is passed on with its errno, so an existing file comes back as nameTaken and the
// caller can try another name.
FileWriteResult writeInto(NewFile& file, const QString& path, const QByteArray& bytes)
{
    if (!file.isOpen())
        return failed(file.openError(), path, QStringLiteral("Cannot create"));
    if (!writeAll(file.fd(), bytes.constData(), bytes.size()))
        return failed(errno, path, QStringLiteral("Cannot write"));
    return file.finish(bytes.size());
}

// Copies from the source's current offset to its end, so callers rewind first. The size to check
// is the count of bytes read, not the source's size beforehand, which may change during the copy.
FileWriteResult copyInto(NewFile& file, const QString& path, int source)
{
    if (!file.isOpen())
        return failed(file.openError(), path, QStringLiteral("Cannot create"));
    QByteArray buffer(kCopyChunk, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), static_cast<size_t>(buffer.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failed(errno, path, QStringLiteral("Cannot read the source of"));
        }
        if (got == 0)
            break;
        if (!writeAll(file.fd(), buffer.constData(), got))
            return failed(errno, path, QStringLiteral("Cannot write"));
        total += got;
    }
    return file.finish(total);
}

// Runs attempt(candidate path) on "name", "name_1", … until one is not taken.
template <typename Attempt>
FileWriteResult withFreeName(const QString& folder, const QString& fileName, Attempt attempt)
{
    const QDir dir(folder);
    // There is no separate test for existence: attempt creates the file exclusively, so two
    // processes cannot both get the same name. The names run from the plain one to "_9999".
    for (int n = 0; n < kMaxNumberedNames; ++n) {
        FileWriteResult result = attempt(dir.filePath(numberedFileName(fileName, n)));
        if (result.failure != FileFailure::nameTaken)
            return result;
    }
    return failed(FileFailure::nameTaken, dir.filePath(fileName), QStringLiteral("No free name for"));
}

QString randomSuffix() { return QString::number(QRandomGenerator::system()->generate64(), 36); }

// Makes a rename durable, since the folder's entry is flushed apart from the file's content.
// Failure is ignored because the file is already in place.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

QString numberedFileName(const QString& fileName, int n)
{
    if (n == 0)
        return fileName;
    // "photo.png" with 2 becomes "photo_2.png", and "a.tar.gz" with 1 becomes "a.tar_1.gz". A
    // leading dot does not start an extension, so ".profile" becomes ".profile_1".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return QStringLiteral("%1_%2").arg(fileName).arg(n);
    return QStringLiteral("%1_%2%3").arg(fileName.left(dot)).arg(n).arg(fileName.mid(dot));
}

FileWriteResult writeNewFile(const QString& path, const QByteArray& bytes, FileAccess access)
{
    NewFile file(path, access);
    return writeInto(file, path, bytes);
}

FileWriteResult writeNewFileWithFreeName(const QString& folder, const QString& fileName, const QByteArray& bytes,
                                         FileAccess access)
{
    return withFreeName(folder, fileName, [&](const QString& path) { return writeNewFile(path, bytes, access); });
}

FileWriteResult copyToNewFileWithFreeName(const QString& source, const QString& folder, const QString& fileName,
                                          FileAccess access)
{
    // Opened once, so every attempt reads the same file even if its name changes hands meanwhile.
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno, source, QStringLiteral("Cannot open"));
    FileWriteResult result = withFreeName(folder, fileName, [&](const QString& path) {
        NewFile file(path, access);
        // An earlier attempt may have moved the shared offset. When the new file is not open, the
        // seek is skipped so that copyInto reports the open error and a taken name leads to the
        // next one.
        if (file.isOpen() && ::lseek(fd, 0, SEEK_SET) != 0)
            return failed(errno, source, QStringLiteral("Cannot rewind"));
        return copyInto(file, path, fd);
    });
    ::close(fd);
    return result;
}

namespace {

// Stages the new content in a fresh file beside path (write(file, its path)
// fills it), then gives it path's name in one step.
template <typename Write>
FileWriteResult replaceWith(const QString& path, FileAccess access, Write write)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    FileWriteResult staged;
    QString temporary;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // It must be in the target's folder, because rename does not work across file systems.
        temporary = QDir(folder).filePath(QStringLiteral(".%1.%2.tmp").arg(info.fileName(), randomSuffix()));
        // Destroyed at the end of each round: a finished file stays for the rename below, a failed
        // one is removed.
        NewFile file(temporary, access);
        staged = write(file, temporary);
        if (staged.failure != FileFailure::nameTaken)
            break;
    }
    if (!staged.ok())
        return staged;
    const QByteArray target = QFile::encodeName(path);
    // rename swaps the name in one step, so readers find either the old content or the new. If
    // path is a symbolic link, the link itself is replaced, not the file it points to.
    if (::rename(QFile::encodeName(temporary).constData(), target.constData()) != 0) {
        // Saved because unlink may overwrite errno.
        const int error = errno;
        ::unlink(QFile::encodeName(temporary).constData());
        return failed(error, path, QStringLiteral("Cannot replace"));
    }
    syncFolder(folder);
    return {path, FileFailure::none, {}};
}

}  // namespace

FileWriteResult replaceFile(const QString& path, const QByteArray& bytes, FileAccess access)
{
    return replaceWith(path, access,
                       [&](NewFile& file, const QString& staged) { return writeInto(file, staged, bytes); });
}

FileWriteResult replaceFileWithCopy(const QString& source, const QString& path, FileAccess access)
{
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno, source, QStringLiteral("Cannot open"));
    // The lambda may run once per staging attempt, hence the rewind here as well.
    FileWriteResult result = replaceWith(path, access, [&](NewFile& file, const QString& staged) {
        if (file.isOpen() && ::lseek(fd, 0, SEEK_SET) != 0)
            return failed(errno, source, QStringLiteral("Cannot rewind"));
        return copyInto(file, staged, fd);
    });
    ::close(fd);
    if (result.ok())
        result.path = path;
    return result;
}

// Finds out by writing a small file, which also reveals a full disk or a read-only mount. message
// may be null and is set only on failure.
bool canWriteInFolder(const QString& folder, QString* message)
{
    FileWriteResult result;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString probe = QDir(folder).filePath(QStringLiteral(".kestrum_test_access_%1").arg(randomSuffix()));
        NewFile file(probe, FileAccess::ownerOnly);
        result = writeInto(file, probe, QByteArrayLiteral("test"));
        // finish has committed the probe, so its destructor no longer removes it and it must be
        // deleted here. A probe that cannot be deleted counts as a failure.
        if (result.ok() && ::unlink(QFile::encodeName(probe).constData()) != 0)
            result = failed(errno, probe, QStringLiteral("Cannot remove"));
        if (result.failure != FileFailure::nameTaken)
            break;
    }
    if (!result.ok() && message)
        *message = result.message;
    return result.ok();
}

}  // namespace kestrum::platform
