/*
 * Mounts a tmpfs of a chosen size over a folder and can use up its room, so that a test meets a
 * full disk. Both constructors settle the path and go through mount(), which leaves either the
 * mounted flag or an error text. fill() and release() share one filler file at the top of the
 * mount.
 */
#include "support/small_disk.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kestrum::test {

namespace {
constexpr const char* kFillerName = ".filler";
}

// path_ can be taken from dir_ here because dir_ is declared, and so constructed, first.
SmallDisk::SmallDisk(qint64 bytes) : path_(dir_.path())
{
    if (dir_.isValid())
        mount(bytes);
    else
        error_ = QStringLiteral("no temporary folder");
}

SmallDisk::SmallDisk(const QString& mountPoint, qint64 bytes) : path_(mountPoint)
{
    dir_.remove();
    mount(bytes);
}

void SmallDisk::mount(qint64 bytes)
{
    const QByteArray target = QFile::encodeName(path_);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    if (!mounted_)
        error_ = QString::fromLocal8Bit(std::strerror(errno));
}

SmallDisk::~SmallDisk()
{
    // Runs before dir_ deletes its folder; the lazy detach succeeds even while a file there is
    // still open.
    if (mounted_)
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path_).constData(), &info) != 0)
        return -1;
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

void SmallDisk::fill(qint64 freeBytes)
{
    const QByteArray filler = QFile::encodeName(filePath(QString::fromLatin1(kFillerName)));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray page(4096, 'x');
    while (::write(fd, page.constData(), page.size()) > 0) {
    }
    // Give back whole pages until the wanted room is free.
    off_t size = ::lseek(fd, 0, SEEK_END);
    // Free space is measured again after each page, so fill(10000) stops at three pages, 12288
    // bytes.
    while (this->freeBytes() < freeBytes && size > 0) {
        size = std::max<off_t>(0, size - page.size());
        ::ftruncate(fd, size);
    }
    ::close(fd);
}

void SmallDisk::release() { QFile::remove(filePath(QString::fromLatin1(kFillerName))); }

}  // namespace kestrum::test
