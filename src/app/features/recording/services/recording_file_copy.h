#pragma once

#include <QString>

namespace kestrum::app {

enum class ExistingTarget {
    fail,     // the target must not exist yet
    replace,  // the user chose to replace it
};

// Copies source to target so that target is either the whole copy or
// untouched: the bytes go to a fresh file next to target, are flushed to disk,
// and only then take target's name (a link at that name is replaced, never
// written through). Throws ServiceError with the reason on any failure and
// leaves nothing behind. Blocking: large files belong on a worker thread.
void copyRecordingFile(const QString& source, const QString& target, ExistingTarget existing);

}  // namespace kestrum::app
