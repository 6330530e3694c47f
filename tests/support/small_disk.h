#pragma once

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrum::test {

// A tiny tmpfs mounted for one test, to see how code behaves on a full disk.
// Mounting needs root (as in CI); without it the test skips with the reason.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes = 256 * 1024);
    // Mounted over an existing folder (whose contents it hides meanwhile).
    SmallDisk(const QString& mountPoint, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString error() const { return error_; }
    QString path() const { return path_; }
    QString filePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }

    // Fills the disk with a file of its own until only freeBytes (rounded to
    // whole pages) are left.
    void fill(qint64 freeBytes = 0);
    // Gives the filled space back.
    void release();
    qint64 freeBytes() const;

private:
    void mount(qint64 bytes);

    QTemporaryDir dir_;
    QString path_;
    bool mounted_ = false;
    QString error_;
};

}  // namespace kestrum::test

// Skips the current test when the disk could not be mounted.
#define KESTRUM_REQUIRE_SMALL_DISK(disk)                                                              \
    do {                                                                                              \
        if (!(disk).mounted())                                                                        \
            GTEST_SKIP() << "cannot mount a small tmpfs (needs root): " << (disk).error().toStdString(); \
    } while (0)
