#pragma once

#include <QString>

namespace kestrum::app {

enum class ExistingTarget {
    nextFreeName,  // a taken name gives way to "name_1.mp4", "name_2.mp4", …
    replace,       // the user chose to replace the file at target
};

// Copies source to target so that the file there is either the whole copy or
// absent: nothing is written through a link, every byte is flushed and
// counted, and a failed copy leaves nothing behind. Answers the path the copy
// got; throws ServiceError with the reason on any failure. Blocking: large
// files belong on a worker thread.
QString copyRecordingFile(const QString& source, const QString& target, ExistingTarget existing);

}  // namespace kestrum::app
