/*
 * Weighs the free space of the file system behind a folder against what a recording would need,
 * and turns a shortfall into a message with both figures in megabytes.
 */
#include "host/capture/recording/recording_room.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>

namespace kestrum::host {

namespace {

QString megabytes(int64_t bytes)
{
    return QString::number(double(bytes) / 1e6, 'f', 0) + QStringLiteral(" MB");
}

}  // namespace

int64_t bytesForRecording(int64_t bitsPerSecond, std::chrono::seconds duration)
{
    // Adding 7 before the division rounds up to whole bytes: 9 bits give 16 / 8 = 2. A negative
    // rate counts as 0. At 50 Mb/s, 60 seconds come to 375,000,000 bytes.
    return (std::max<int64_t>(bitsPerSecond, 0) * duration.count() + 7) / 8;
}

platform::Result<int64_t> freeBytesIn(const QString& folder)
{
    QString existing = QFileInfo(folder).absoluteFilePath();
    // statvfs fails on a path that does not exist, so climb to the nearest directory; the root
    // check ends the loop.
    while (!QFileInfo(existing).isDir() && existing != QDir::rootPath())
        existing = QFileInfo(existing).absolutePath();
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(existing).constData(), &info) != 0)
        return platform::Error{QStringLiteral("Cannot tell the free space in %1: %2")
                                   .arg(existing, QString::fromLocal8Bit(std::strerror(errno)))};
    // f_bavail leaves out blocks reserved for privileged users and counts in units of f_frsize.
    return int64_t(info.f_bavail) * int64_t(info.f_frsize);
}

platform::Result<bool> checkRoomForRecording(const QString& folder, int64_t bitsPerSecond)
{
    const auto free = freeBytesIn(folder);
    if (!free)
        return free.error();
    const int64_t wanted = bytesForRecording(bitsPerSecond);
    if (free.value() >= wanted)
        return true;
    return platform::Error{QStringLiteral("Not enough free space for a recording in %1: %2 free, a minute of recording "
                                          "may take %3")
                               .arg(QDir::toNativeSeparators(folder), megabytes(free.value()), megabytes(wanted))};
}

}  // namespace kestrum::host
