#pragma once

#include "platform/hotkeys/hotkey_registrar.h"

#include <QList>

#include <utility>
#include <vector>

namespace kestrum::platform {

// An in-memory registrar for tests: press() plays the part of the user, and
// holdElsewhere() that of another program that grabbed a combination first.
class FakeHotkeyRegistrar : public HotkeyRegistrar {
    Q_OBJECT
public:
    using HotkeyRegistrar::HotkeyRegistrar;

    Availability availability() const override { return availability_; }
    // An unavailable registrar refuses every registration with the reason.
    void setAvailability(Availability availability) { availability_ = std::move(availability); }

    Status registerHotkey(const QString& id, const KeyCombination& combination) override;
    void unregisterHotkey(const QString& id) override;
    void unregisterAll() override;

    // Fires every registration of combination; false when none has it.
    bool press(const KeyCombination& combination);
    void holdElsewhere(const KeyCombination& combination) { heldElsewhere_.append(combination); }

    // In registration order.
    std::vector<std::pair<QString, KeyCombination>> registered() const { return registered_; }
    int unregisterAllCount() const { return unregisterAllCount_; }

private:
    std::vector<std::pair<QString, KeyCombination>> registered_;
    QList<KeyCombination> heldElsewhere_;
    int unregisterAllCount_ = 0;
    Availability availability_;
};

}  // namespace kestrum::platform
