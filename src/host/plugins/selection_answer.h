#pragma once

#include "channel/contracts/screen_capture_contract.h"
#include "host/interactive/selection_models.h"

namespace kestrum::host {

// A finished pick as the channel carries it: the frame split into its four
// numbers, the identifiers widened to the channel's integers.
contracts::screen_capture::InteractiveSelection selectionAnswer(const InteractiveSelection& selection);

}  // namespace kestrum::host
