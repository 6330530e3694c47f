#pragma once

#include "platform/safe_file.h"

#include <QString>

#include <optional>

namespace kestrum::app {

// The outcome of saving a file into a save folder, with what the user needs
// to hear about it: where the file went, why it did not go to the folder the
// user chose, or why nothing was saved.
struct SaveReport {
    std::optional<QString> savedPath;
    platform::FileFailure failure = platform::FileFailure::none;  // set when nothing was saved
    QString unusableFolder;  // the chosen folder, when it could not be used
    platform::FileFailure folderProblem = platform::FileFailure::none;
    bool inPrivateFallback = false;  // saved into our private last-resort folder

    bool saved() const { return savedPath.has_value(); }
    // Whether the file went (or was meant to go) somewhere the user did not pick.
    bool movedElsewhere() const { return !unusableFolder.isEmpty() || inPrivateFallback; }
};

}  // namespace kestrum::app
