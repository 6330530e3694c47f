#pragma once

#include "platform/hotkeys/hotkey_registrar.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <memory>
#include <vector>

namespace kestrum::platform {

// Global hotkeys as passive key grabs on the root window, over a connection
// of its own so that its requests and errors never mix with the toolkit's.
//
// A combination is grabbed once for every state of the lock modifiers
// (CapsLock, NumLock), which would otherwise make the grab miss. Keysyms are
// looked up in the keyboard map, and grabbed again when the map changes.
class X11HotkeyRegistrar final : public HotkeyRegistrar {
    Q_OBJECT
public:
    // The registrar, or why the X server could not be reached.
    static Result<std::shared_ptr<X11HotkeyRegistrar>> open();
    ~X11HotkeyRegistrar() override;

    Availability availability() const override { return {}; }
    Status registerHotkey(const QString& id, const KeyCombination& combination) override;
    void unregisterHotkey(const QString& id) override;
    void unregisterAll() override;

private:
    struct Grab {
        QString id;
        KeyCombination combination;
        uint16_t modifiers = 0;
        std::vector<xcb_keycode_t> keycodes;
    };

    X11HotkeyRegistrar(xcb_connection_t* connection, xcb_window_t root);
    void readModifierMap();
    Status grab(Grab& grab);
    void ungrab(const Grab& grab);
    void readEvents();
    void scheduleRead();
    void onKeyPress(xcb_keycode_t keycode, uint16_t state);
    void onMappingChanged();

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::unique_ptr<xcb_key_symbols_t, void (*)(xcb_key_symbols_t*)> symbols_;
    QSocketNotifier* notifier_ = nullptr;
    uint16_t numLockMask_ = XCB_MOD_MASK_2;
    uint16_t superMask_ = XCB_MOD_MASK_4;
    uint16_t altMask_ = XCB_MOD_MASK_1;
    std::vector<Grab> grabs_;
};

}  // namespace kestrum::platform
