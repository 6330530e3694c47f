#pragma once

#include <Qt>
#include <QString>

namespace kestrum::platform {

// A key with the modifiers held with it, as a global hotkey is registered.
// Super is Qt::MetaModifier (Qt's name for the Super/Windows key on X11).
struct KeyCombination {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;

    // "Super+Shift+S", "Ctrl+Z": Linux key names, modifiers first.
    QString toString() const;
    bool operator==(const KeyCombination& other) const = default;
};

}  // namespace kestrum::platform
