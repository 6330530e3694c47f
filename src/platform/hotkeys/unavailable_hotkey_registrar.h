#pragma once

#include "platform/hotkeys/hotkey_registrar.h"

namespace kestrum::platform {

// Where the session gives programs no system-wide keys: every registration
// fails with the reason instead of doing nothing silently.
class UnavailableHotkeyRegistrar final : public HotkeyRegistrar {
    Q_OBJECT
public:
    // A Wayland desktop without the GlobalShortcuts portal.
    static constexpr const char* kNoGlobalShortcuts =
        "This desktop does not offer global shortcuts to applications; bind Kestrum's commands in its keyboard "
        "settings";
    // A session that is neither Wayland nor X11 (a nested or virtual display).
    static constexpr const char* kNeedsX11 = "Global hotkeys need an X11 session";

    explicit UnavailableHotkeyRegistrar(QString reason, QObject* parent = nullptr);

    Availability availability() const override { return {false, reason_}; }
    Status registerHotkey(const QString& id, const KeyCombination& combination) override;
    void unregisterHotkey(const QString&) override {}
    void unregisterAll() override {}

private:
    QString reason_;
};

}  // namespace kestrum::platform
