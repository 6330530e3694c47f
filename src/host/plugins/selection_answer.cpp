/*
 * Copies a finished pick field by field into the contract's struct and lets that struct build the
 * map, so the map's keys stay in the contract.
 */
#include "host/plugins/selection_answer.h"

namespace kestrum::host {

contracts::screen_capture::InteractiveSelection selectionAnswer(const InteractiveSelection& selection)
{
    contracts::screen_capture::InteractiveSelection answer;
    answer.type = selection.type;
    answer.windowId = selection.windowId;
    answer.displayId = selection.displayId;
    answer.x = selection.frame.x();
    answer.y = selection.frame.y();
    answer.width = selection.frame.width();
    answer.height = selection.frame.height();
    answer.name = selection.name;
    answer.saveAs = selection.saveAs;
    return answer;
}

std::optional<channel::ValueMap> selectionAnswerMap(const std::optional<InteractiveSelection>& selection)
{
    // Stays empty instead of becoming an empty map, which lets callers tell a cancelled pick from
    // a finished one.
    if (!selection)
        return std::nullopt;
    return selectionAnswer(*selection).toMap();
}

}  // namespace kestrum::host
