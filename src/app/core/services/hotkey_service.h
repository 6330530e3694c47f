#pragma once

#include "platform/hotkeys/hotkey_registrar.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kestrum::app {

class InAppShortcuts;

// The fixed key combinations of the application: seven system-wide ones for
// screenshots and recordings, and undo/redo while a Kestrum window is active.
// Each press is logged and runs its callback when one is set. Where the
// session gives programs no system-wide keys, the same seven are commands of
// the command line that the user binds in the desktop's keyboard settings.
class HotkeyService : public QObject {
    Q_OBJECT
public:
    explicit HotkeyService(std::shared_ptr<platform::HotkeyRegistrar> registrar, QObject* parent = nullptr);
    ~HotkeyService() override;

    // The shared service over the session's registrar, created on first use.
    static HotkeyService& instance();

    std::function<void()> onAreaScreenshot;
    std::function<void()> onFullscreenScreenshot;
    std::function<void()> onWindowScreenshot;
    std::function<void()> onWindowRecording;
    std::function<void()> onAreaRecording;
    std::function<void()> onFullscreenRecording;
    std::function<void()> onStopRecording;
    std::function<void()> onUndoHotkey;
    std::function<void()> onRedoHotkey;

    // Registers every combination once; a second call before dispose() does
    // nothing. A combination that cannot be had is logged and skipped. The
    // system-wide ones go to the registrar together, and the desktop may
    // take its time (and ask the user) before it answers.
    QCoro::Task<> initialize();
    QCoro::Task<> dispose();
    bool isInitialized() const { return initialized_; }

    // Whether the system-wide combinations can be had in this session; when
    // not, the reason.
    platform::HotkeyRegistrar::Availability hotkeyAvailability() const { return registrar_->availability(); }
    bool globalHotkeysAvailable() const { return hotkeyAvailability().global; }

    // A system-wide combination and the command line that does the same:
    // "kestrum capture area" for Super+Shift+S.
    struct CommandBinding {
        QString command;
        platform::KeyCombination keys;
    };
    // The seven, in registration order.
    static std::vector<CommandBinding> commandBindings();

    // "cmd+shift+s" → "Super+Shift+S": the combination as this platform's
    // keyboard shows it. The system-wide Command key is Super here.
    static QString getHotkeyDisplayString(const QString& text);

private:
    enum class Scope { system, inApp };
    struct Hotkey {
        platform::KeyCombination keys;
        Scope scope;
        // The command line's arguments that do the same; system-wide ones only.
        const char* command;
        // What it does, where the desktop lists an application's shortcuts.
        const char* description;
        const char* logLine;
        std::function<void()> HotkeyService::*callback;
    };
    struct Registered {
        QString id;
        const Hotkey* hotkey;
    };

    static const std::vector<Hotkey>& table();
    void onActivated(const QString& id);
    void unregisterAll();

    std::shared_ptr<platform::HotkeyRegistrar> registrar_;
    InAppShortcuts* inApp_;
    std::vector<Registered> registered_;
    bool initialized_ = false;
    // While the desktop answers: a second initialize() meanwhile does nothing.
    bool initializing_ = false;
    // Counts dispose(): an answer that comes after one is void.
    quint64 generation_ = 0;
    bool reportedUnavailable_ = false;
};

}  // namespace kestrum::app
