#pragma once

#include "platform/hotkeys/key_combination.h"
#include "platform/result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <variant>
#include <vector>

namespace kestrum::platform {

// System-wide hotkeys: a registered combination fires activated(id) on the
// GUI thread whichever program has the keyboard focus.
class HotkeyRegistrar : public QObject {
    Q_OBJECT
public:
    using Status = Result<std::monostate>;

    // Whether this session lets a program have system-wide combinations at
    // all; when not, why (a text for the log and the user).
    struct Availability {
        bool global = true;
        QString reason;
    };

    // A combination with what it does in words, for desktops that show an
    // application's shortcuts to the user.
    struct Binding {
        QString id;
        KeyCombination combination;
        QString description;  // "Area screenshot"
    };

    using QObject::QObject;

    virtual Availability availability() const = 0;

    // Fails for this combination alone when another program holds it, when the
    // keyboard has no key for it, or when this registrar already has it.
    virtual Status registerHotkey(const QString& id, const KeyCombination& combination) = 0;
    // Several at once: one status per binding, in order, each failing for its
    // binding alone as registerHotkey does. A desktop that asks the user to
    // confirm an application's shortcuts asks once for all of them, and the
    // calling thread's loop runs while it waits. By default, registerHotkey
    // for each in turn.
    virtual QCoro::Task<std::vector<Status>> registerHotkeys(std::vector<Binding> bindings);
    virtual void unregisterHotkey(const QString& id) = 0;
    virtual void unregisterAll() = 0;

signals:
    void activated(const QString& id);
};

// The registrar of this session, chosen by sessionBackend(): grabs on the X
// server on X11; on Wayland, which gives programs no global keys of their
// own, the desktop's GlobalShortcuts portal where it has one, else one that
// is unavailable and says so (as is any session without an X server to grab
// on).
std::shared_ptr<HotkeyRegistrar> sharedHotkeyRegistrar();

}  // namespace kestrum::platform
