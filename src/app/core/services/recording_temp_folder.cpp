/*
 * Creates folders with mkdir and then judges whatever stands at the path, so a folder left by an
 * earlier run and a new one pass the same check. isPrivateFolder makes that judgement; on a
 * refusal privateRecordingFolderIn turns to a random name, while ensurePrivateFolder throws.
 * Nothing is remembered between calls.
 */
#include "core/services/recording_temp_folder.h"

#include "core/services/service_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum::app {

namespace {

QString osError(const QString& what, const QByteArray& path)
{
    return QStringLiteral("%1 %2: %3").arg(what, QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

bool isPrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat does not follow links, so a link to a directory fails the S_ISDIR test even when its
    // target is ours.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    // Mode 0755 leaves 055 after the mask and is tightened to 0700; a folder already at 0700 skips
    // the chmod.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

void ensurePrivateFolder(const QString& path)
{
    if (isPrivateFolder(path))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    // EEXIST settles nothing: the name may belong to a file, a link or a usable folder, and the
    // check below decides.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw ServiceError(osError(QStringLiteral("Cannot create"), native));
    if (!isPrivateFolder(path))
        throw ServiceError(QStringLiteral("%1 is not a private folder").arg(path));
}

QString privateRecordingFolderIn(const QString& base)
{
    // QDir::tempPath() is empty when TMPDIR names a folder that does not exist;
    // a relative folder would land wherever the process happens to run.
    if (base.isEmpty() || QDir::isRelativePath(base))
        throw ServiceError(QStringLiteral("No usable temporary folder (\"%1\")").arg(base));
    const QString stable = QDir(base).filePath(QStringLiteral("kestrum-%1").arg(::geteuid()));
    const QByteArray native = QFile::encodeName(stable);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw ServiceError(osError(QStringLiteral("Cannot create"), native));
    if (isPrivateFolder(stable))
        return stable;

    // Someone else holds the name: use a fresh folder that nobody can have prepared.
    QByteArray pattern = QFile::encodeName(QDir(base).filePath(QStringLiteral("kestrum-%1-XXXXXX").arg(::geteuid())));
    // mkdtemp writes the chosen name over the X's in pattern, so the result is read back from it.
    if (!::mkdtemp(pattern.data()))
        throw ServiceError(osError(QStringLiteral("Cannot create"), pattern));
    return QFile::decodeName(pattern);
}

QString privateRecordingFolder()
{
    return privateRecordingFolderIn(QDir::tempPath());
}

}  // namespace kestrum::app
