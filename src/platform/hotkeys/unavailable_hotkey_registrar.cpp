/*
 * Stores one reason at construction and returns it as the error of every registration, whatever
 * the id or combination.
 */
#include "platform/hotkeys/unavailable_hotkey_registrar.h"

namespace kestrum::platform {

UnavailableHotkeyRegistrar::UnavailableHotkeyRegistrar(QString reason, QObject* parent)
    : HotkeyRegistrar(parent), reason_(std::move(reason))
{
}

HotkeyRegistrar::Status UnavailableHotkeyRegistrar::registerHotkey(const QString&, const KeyCombination&)
{
    return Error{reason_};
}

}  // namespace kestrum::platform
