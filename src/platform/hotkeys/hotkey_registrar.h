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

    using QObject::QObject;

    // Fails for this combination alone when another program holds it, when the
    // keyboard has no key for it, or when this registrar already has it.
    virtual Status registerHotkey(const QString& id, const KeyCombination& combination) = 0;
    virtual void unregisterHotkey(const QString& id) = 0;
    virtual void unregisterAll() = 0;

signals:
    void activated(const QString& id);
};

// The registrar of this session: grabs on the X server when the application
// runs on X11; elsewhere one whose every registration fails with a clear error.
std::shared_ptr<HotkeyRegistrar> sharedHotkeyRegistrar();

}  // namespace kestrum::platform
