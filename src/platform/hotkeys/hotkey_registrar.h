#pragma once

#include "platform/hotkeys/key_combination.h"
#include "platform/result.h"

#include <QObject>
#include <QString>

#include <memory>
#include <variant>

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

    using QObject::QObject;

    virtual Availability availability() const = 0;

    // Fails for this combination alone when another program holds it, when the
    // keyboard has no key for it, or when this registrar already has it.
    virtual Status registerHotkey(const QString& id, const KeyCombination& combination) = 0;
    virtual void unregisterHotkey(const QString& id) = 0;
    virtual void unregisterAll() = 0;

signals:
    void activated(const QString& id);
};

// The registrar of this session, chosen by sessionBackend(): grabs on the X
// server on X11; on Wayland, which gives programs no global keys of their
// own, one that is unavailable and says so (as is any session without an X
// server to grab on).
std::shared_ptr<HotkeyRegistrar> sharedHotkeyRegistrar();

}  // namespace kestrum::platform
