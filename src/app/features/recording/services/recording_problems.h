#pragma once

#include "channel/contracts/recording_status_contract.h"

#include <QString>

#include <functional>
#include <optional>

namespace kestrum::app {

// What a recording that was kept lacks: its target went before the stop, or
// sound that was asked for is not in it.
struct RecordingProblems {
    using Lost = contracts::screen_capture::RecordingStatus::Lost;

    std::optional<Lost> lost;
    bool missingSystemSound = false;
    bool missingMicrophone = false;

    bool any() const { return lost || missingSystemSound || missingMicrophone; }
    // One sentence per problem, each through translate (a string-table key
    // in, its text out), joined with spaces. The notice and the command line
    // say the same.
    QString describe(const std::function<QString(const char* key)>& translate) const;

    bool operator==(const RecordingProblems&) const = default;
};

}  // namespace kestrum::app
