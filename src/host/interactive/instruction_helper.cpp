/*
 * Maps each selection mode to a fixed line of guidance and writes it to the log with a prefix.
 */
#include "host/interactive/instruction_helper.h"

#include "host/interactive/selection_log.h"

namespace kestrum::host {

QString InstructionHelper::instructions(SelectionMode mode)
{
    switch (mode) {
    case SelectionMode::window:
        return QStringLiteral("Move mouse to highlight windows, click to select. Press ESC to cancel.");
    case SelectionMode::display:
        return QStringLiteral("Move mouse to highlight displays, click to select. Press ESC to cancel.");
    case SelectionMode::area:
        return QStringLiteral("Click and drag to select an area. Press ESC to cancel.");
    }
    // Reached when the value matches none of the three cases; the caller gets a null string.
    return {};
}

void InstructionHelper::showInstructions(SelectionMode mode)
{
    logLine(QStringLiteral("Interactive Selection: ") + instructions(mode));
}

}  // namespace kestrum::host
