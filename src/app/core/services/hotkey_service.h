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
// Each press is logged and runs its callback when one is set.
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
    // nothing. A combination that cannot be had is logged and skipped.
    QCoro::Task<> initialize();
    QCoro::Task<> dispose();
    bool isInitialized() const { return initialized_; }

    // "cmd+shift+s" → "Super+Shift+S": the combination as this platform's
    // keyboard shows it. The system-wide Command key is Super here.
    static QString getHotkeyDisplayString(const QString& text);

private:
    enum class Scope { system, inApp };
    struct Hotkey {
        platform::KeyCombination keys;
        Scope scope;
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
};

}  // namespace kestrum::app
