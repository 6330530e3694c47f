#pragma once

#include "host/runner/command_line.h"

#include <QString>

namespace kestrum::host {

// Takes a screenshot whose target the command line names in this process,
// when no Kestrum is running: no main window, no overlays, and an exit as
// soon as the file or standard output has it. The clipboard has to be
// served after this process is gone, so the picture is handed to a Kestrum
// started in the background for it (--take-clipboard). Needs the
// application object.
CommandOutcome runShortLivedCapture(const CommandLine& line);

// What --list-displays prints. Needs the application object.
CommandOutcome listDisplays();

// Whether path is a file a short-lived capture left for --take-clipboard:
// in the user's runtime folder, under the name it gives such files.
bool isClipboardHandOff(const QString& path);

}  // namespace kestrum::host
