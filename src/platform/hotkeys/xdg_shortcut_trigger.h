#pragma once

#include "platform/hotkeys/key_combination.h"

#include <QString>

namespace kestrum::platform {

// The combination as a trigger of freedesktop.org's shortcut syntax, which
// the GlobalShortcuts portal takes: modifiers (LOGO, CTRL,
// ALT, SHIFT) and an xkbcommon keysym name, joined by "+":
// "LOGO+SHIFT+s" for Super+Shift+S. Empty for a key without such a name.
QString xdgShortcutTrigger(const KeyCombination& combination);

}  // namespace kestrum::platform
