#include "features/recording/services/recording_file_copy.h"

#include "core/services/service_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum::app {

namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Gives the finished copy its name without ever replacing what is there.
void claimName(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    int error = errno;
    // Some file systems know no exclusive rename; a hard link is exclusive too.
    if (error == EINVAL || error == ENOSYS) {
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return;
        }
        error = errno;
    }
    if (error == EEXIST)
        throw ServiceError(QStringLiteral("%1 already exists").arg(QString::fromLocal8Bit(to)));
    throw ServiceError(QStringLiteral("cannot name the copy %1: %2").arg(QString::fromLocal8Bit(to), systemError(error)));
}

// The mode a new file gets here anyway (0666 less the user's mask).
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void copyRecordingFile(const QString& source, const QString& target, ExistingTarget existing)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw ServiceError(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
    const QFileInfo targetInfo(target);
    if (existing == ExistingTarget::fail && (targetInfo.exists() || targetInfo.isSymLink()))
        throw ServiceError(QStringLiteral("%1 already exists").arg(target));

    QTemporaryFile out(QDir(targetInfo.absolutePath()).filePath(QStringLiteral(".kestrum-copy-XXXXXX.part")));
    if (!out.open())
        throw ServiceError(QStringLiteral("cannot write into %1: %2").arg(targetInfo.absolutePath(), out.errorString()));
    constexpr qint64 kChunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw ServiceError(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
        if (out.write(chunk) != chunk.size())
            throw ServiceError(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    }
    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw ServiceError(QStringLiteral("cannot write %1: %2").arg(target, systemError(errno)));
    ::fchmod(out.handle(), newFileMode());

    const QByteArray from = QFile::encodeName(out.fileName());
    const QByteArray to = QFile::encodeName(targetInfo.absoluteFilePath());
    if (existing == ExistingTarget::replace) {
        if (std::rename(from.constData(), to.constData()) != 0)
            throw ServiceError(QStringLiteral("cannot name the copy %1: %2").arg(target, systemError(errno)));
    } else {
        claimName(from, to);
    }
    out.setAutoRemove(false);
}

}  // namespace kestrum::app
