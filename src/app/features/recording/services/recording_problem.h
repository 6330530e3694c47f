#pragma once

#include <QString>

#include <optional>

namespace kestrum::app {

// What went wrong with a recording that is nonetheless kept: its file is at
// path, and the user is told why it is not what they asked for.
struct RecordingProblem {
    QString path;  // where the recording is now
    // The file could not be written on (the system's words, "No space left
    // on device"); it holds the first keptSeconds.
    std::optional<QString> writeFailure;
    double keptSeconds = 0;
    // Copying it into folder failed, for this reason; it stays at path.
    std::optional<QString> saveFailure;
    QString folder;

    // One line for the command line and the log.
    QString describe() const;
};

}  // namespace kestrum::app
