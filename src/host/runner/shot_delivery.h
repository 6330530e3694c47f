#pragma once

#include "host/capture/direct_shot.h"
#include "host/runner/command_line.h"

#include <QByteArray>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace kestrum::host {

// The target a command line names for a shot without overlays; lastArea is
// what --last takes. Sets problem (and answers none) when --last has nothing.
std::optional<DirectTarget> directTargetOf(const CommandLine& line, const std::optional<QRect>& lastArea,
                                           QString* problem);

// The outcome of a direct shot that failed.
CommandOutcome shotFailure(const DirectShot& shot);

// Puts a taken screenshot where the command line sends it: standard output
// (the outcome's data), a new file (its path is the outcome's output) and,
// unless --no-clipboard, the clipboard through copy (which answers why it
// could not, or nothing).
CommandOutcome deliverShot(const CommandLine& line, const QByteArray& png,
                           const std::function<std::optional<QString>(const QByteArray&)>& copy);

}  // namespace kestrum::host
