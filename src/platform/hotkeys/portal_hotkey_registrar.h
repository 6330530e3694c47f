#pragma once

#include "platform/hotkeys/hotkey_registrar.h"

#include <QString>

#include <memory>
#include <vector>

namespace kestrum::platform {

namespace wayland::portal {
class GlobalShortcutsPortal;
class GlobalShortcutsSignals;
class PortalClient;
}  // namespace wayland::portal

// Global hotkeys through the desktop's GlobalShortcuts portal (Wayland).
//
// A portal session's shortcuts are bound once, so each registration (all of
// registerHotkeys' bindings together) gets a session of its own: a desktop
// that shows an application's new shortcuts to the user shows them once, and
// a registration that fails or is never answered leaves the others bound.
// Unregistering closes the session and binds what else it held in a new one.
// A combination the desktop leaves out of its answer fails like one another
// program holds on X11.
//
// The desktop remembers shortcuts, and the keys the user gave them, by the
// session's token and the shortcut's id. Both follow from the combinations
// alone, so they are the same from run to run and the desktop asks once; the
// callers' ids are fresh in every run and never reach the desktop.
class PortalHotkeyRegistrar final : public HotkeyRegistrar {
    Q_OBJECT
public:
    explicit PortalHotkeyRegistrar(std::shared_ptr<wayland::portal::GlobalShortcutsPortal> portal,
                                   QObject* parent = nullptr);
    ~PortalHotkeyRegistrar() override;

    Availability availability() const override { return {}; }
    // Waits for the desktop on this thread, which may show a dialog first:
    // callers that can wait without blocking use registerHotkeys.
    Status registerHotkey(const QString& id, const KeyCombination& combination) override;
    QCoro::Task<std::vector<Status>> registerHotkeys(std::vector<Binding> bindings) override;
    void unregisterHotkey(const QString& id) override;
    void unregisterAll() override;

private:
    struct Shortcut {
        QString id;
        KeyCombination combination;
        QString description;
        QString trigger;   // "LOGO+SHIFT+s"
        QString portalId;  // "logo-shift-s"
    };
    struct Session {
        QString handle;
        std::vector<Shortcut> shortcuts;
    };
    // The shortcuts of one registration that passed the checks made here,
    // and where each one's status goes.
    struct Attempt {
        std::vector<Shortcut> shortcuts;
        std::vector<size_t> places;
        quint64 epoch = 0;
    };
    struct Outcome;

    Attempt prepare(const std::vector<Binding>& bindings, std::vector<Status>& statuses);
    void finish(const Attempt& attempt, const Outcome& outcome, std::vector<Status>& statuses);
    QCoro::Task<> rebind(std::vector<Shortcut> shortcuts);
    bool holds(const QString& id, const KeyCombination& combination) const;
    void onActivated(const QString& session, const QString& shortcutId);
    void onClosed(const QString& session);
    void shutDown();

    // Null once the application quit.
    std::shared_ptr<wayland::portal::GlobalShortcutsPortal> portal_;
    wayland::portal::GlobalShortcutsSignals* signals_ = nullptr;
    std::vector<Session> sessions_;
    // Asked for, the desktop's answer still to come.
    std::vector<Shortcut> pending_;
    // Counts unregisterAll(): an answer to an older registration is void.
    quint64 epoch_ = 0;
};

// The registrar for a Wayland session: the portal's where it offers
// GlobalShortcuts, else the unavailable one with the reason for the user.
std::shared_ptr<HotkeyRegistrar> waylandHotkeyRegistrar(std::shared_ptr<wayland::portal::PortalClient> client);

}  // namespace kestrum::platform
