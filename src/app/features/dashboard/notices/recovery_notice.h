#pragma once

#include "features/dashboard/notices/notice.h"
#include "features/recording/services/recording_recovery.h"

#include <functional>

namespace kestrum::app {

using TextLookup = std::function<QString(const char* key)>;

// After a start that found earlier runs' recordings: orange, naming the files
// recovered (each now in the recordings folder) and those kept where they were
// because they could not be read or moved.
Notice recoveryNotice(const RecoveryReport& report, const TextLookup& text);

}  // namespace kestrum::app
