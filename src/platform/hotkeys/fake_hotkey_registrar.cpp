/*
 * Simulates hotkey registration with a plain list of id and combination pairs. Registering runs
 * the refusal checks and appends; a press looks the combination up in that list and emits the
 * matching ids, with no real keyboard involved.
 */
#include "platform/hotkeys/fake_hotkey_registrar.h"

#include <algorithm>

namespace kestrum::platform {

HotkeyRegistrar::Status FakeHotkeyRegistrar::registerHotkey(const QString& id, const KeyCombination& combination)
{
    if (!availability_.global)
        return Error{availability_.reason};
    if (heldElsewhere_.contains(combination))
        return Error{QStringLiteral("%1 is already taken by another program").arg(combination.toString())};
    // Only the combination has to be unique. One id may be registered with two combinations, and
    // unregisterHotkey() then removes both.
    const bool taken = std::any_of(registered_.begin(), registered_.end(),
                                   [&](const auto& entry) { return entry.second == combination; });
    if (taken)
        return Error{QStringLiteral("%1 is already registered").arg(combination.toString())};
    registered_.emplace_back(id, combination);
    return std::monostate{};
}

void FakeHotkeyRegistrar::unregisterHotkey(const QString& id)
{
    std::erase_if(registered_, [&](const auto& entry) { return entry.first == id; });
}

void FakeHotkeyRegistrar::unregisterAll()
{
    // Counts calls, including those made with nothing registered.
    ++unregisterAllCount_;
    registered_.clear();
}

bool FakeHotkeyRegistrar::press(const KeyCombination& combination)
{
    // Ids are collected first because a slot may register or unregister, which would invalidate
    // the iteration over registered_.
    QStringList ids;
    for (const auto& [id, registered] : registered_) {
        if (registered == combination)
            ids << id;
    }
    for (const QString& id : ids)
        emit activated(id);
    return !ids.isEmpty();
}

}  // namespace kestrum::platform
