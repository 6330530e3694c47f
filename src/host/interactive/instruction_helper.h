#pragma once

#include "host/interactive/selection_models.h"

namespace kestrum::host {

// Writes the mode's instruction line to the log (nothing is drawn).
class InstructionHelper {
public:
    static QString instructions(SelectionMode mode);
    static void showInstructions(SelectionMode mode);
};

}  // namespace kestrum::host
