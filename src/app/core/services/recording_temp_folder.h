#pragma once

#include <QString>

namespace kestrum::app {

// The folder for recordings in progress. Screen recordings are private, so
// this is a folder only the user can enter: "kestrum-<uid>" in the temporary
// folder (TMPDIR or /tmp), created with mode 0700 and checked on every use
// (a real directory, owned by us, closed to everyone else). When that name is
// taken by something we cannot trust, a fresh private folder with a random
// name is made instead. Throws ServiceError when no private folder can be had.
QString privateRecordingFolder();

// privateRecordingFolder() below base.
QString privateRecordingFolderIn(const QString& base);

// Whether path is a directory (not a link to one) owned by us; one of ours
// that others could enter is closed up first.
bool isPrivateFolder(const QString& path);

// Makes sure path exists as a private folder (parents created as needed);
// throws ServiceError when it cannot.
void ensurePrivateFolder(const QString& path);

}  // namespace kestrum::app
