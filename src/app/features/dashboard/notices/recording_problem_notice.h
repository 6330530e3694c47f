#pragma once

#include "features/dashboard/notices/save_notice.h"
#include "features/recording/services/recording_problem.h"

namespace kestrum::app {

// After a stop that kept the recording with a problem: orange, saying what
// went wrong (how many seconds a full disk left; the folder it could not be
// saved to, and why) and where the recording is.
Notice recordingProblemNotice(const RecordingProblem& problem, const TextLookup& text);

// After the save button's save failed: orange, with the reason and where the
// recording still is.
Notice recordingSaveFailedNotice(const QString& reason, const QString& path, const TextLookup& text);

}  // namespace kestrum::app
