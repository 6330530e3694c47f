#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrum::app {

// A screenshot asked for from outside the main window (the command line):
// the capture mode is named rather than taken from the dashboard.
struct ScreenshotRequest {
    // "fullscreen", "window" or "rectangle".
    QString mode;
    // A new file that takes the image instead of the automatic save or the
    // save panel; nothing may exist under that name yet.
    std::optional<QString> savePath;
};

// How such a screenshot ended, told apart so that a caller can report it.
struct ScreenshotOutcome {
    enum class Status {
        done,
        cancelled,   // nothing was picked
        failed,      // no image
        saveFailed,  // an image, but savePath could not be written
        unavailable, // this desktop lets no application pick a window; message says why
    };

    Status status = Status::failed;
    std::optional<QByteArray> image;
    std::optional<QString> savedPath;
    QString message;
};

}  // namespace kestrum::app
