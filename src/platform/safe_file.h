#pragma once

#include <QByteArray>
#include <QString>

namespace kestrum::platform {

// Why a file could not be written, in the terms the user is told.
enum class FileFailure {
    none,
    noSpace,      // the disk (or the user's quota) is full
    notWritable,  // no permission, or a read-only file system
    noFolder,     // the folder is missing, or something else is in its way
    nameTaken,    // the name exists (a file, a folder or a link)
    other,
};

// Who may read a new file: everyone the umask allows, or only its owner
// (files in a private folder).
enum class FileAccess { shared, ownerOnly };

struct FileWriteResult {
    QString path;  // the file that now holds the bytes; empty on failure
    FileFailure failure = FileFailure::none;
    QString message;  // the reason with the path, for the log; empty on success

    bool ok() const { return failure == FileFailure::none; }
};

// Every write here follows the same rules: the file is created new, never
// opened where a name (or a link planted at it) already exists; the write is
// done only when every byte is on disk (written, flushed, size checked); a
// failed write removes the file it started, so nothing half-written stays.

// Creates path with bytes. Fails with nameTaken when anything exists there.
FileWriteResult writeNewFile(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::shared);

// Creates fileName in folder, or when that name is taken the next free one:
// "shot.png", then "shot_1.png", "shot_2.png", …
FileWriteResult writeNewFileWithFreeName(const QString& folder, const QString& fileName, const QByteArray& bytes,
                                         FileAccess access = FileAccess::shared);

// Streams the file at source into a new file in folder, named as above.
FileWriteResult copyToNewFileWithFreeName(const QString& source, const QString& folder, const QString& fileName,
                                          FileAccess access = FileAccess::shared);

// Puts a new file holding bytes at path, replacing whatever directory entry
// is there: the bytes go into a fresh file beside it, which then takes the
// name. A link at path is itself replaced; its target is never touched.
FileWriteResult replaceFile(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::shared);

// The same with the content of the file at source, streamed.
FileWriteResult replaceFileWithCopy(const QString& source, const QString& path, FileAccess access = FileAccess::shared);

// Whether a new file can be created, written and removed in folder, tried
// under a fresh random name so that nothing planted at a known name is hit.
// On failure, message says why.
bool canWriteInFolder(const QString& folder, QString* message = nullptr);

// "name_<n>.ext" for "name.ext" (n = 0 gives the name unchanged).
QString numberedFileName(const QString& fileName, int n);

}  // namespace kestrum::platform
