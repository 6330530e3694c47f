#pragma once

#include "channel/contracts/screen_capture_contract.h"
#include "host/interactive/selection_models.h"

#include <optional>

namespace kestrum::host {

// A finished pick as the channel carries it: the frame split into its four
// numbers, the identifiers widened to the channel's integers.
contracts::screen_capture::InteractiveSelection selectionAnswer(const InteractiveSelection& selection);
// Its map; nothing when nothing was picked.
std::optional<channel::ValueMap> selectionAnswerMap(const std::optional<InteractiveSelection>& selection);

}  // namespace kestrum::host
