#include "platform/hotkeys/hotkey_registrar.h"
#include "platform/hotkeys/x11_hotkey_registrar.h"

#include <QGuiApplication>
#include <QLoggingCategory>

namespace kestrum::platform {

namespace {

// Where no X server is at hand (offscreen, Wayland): registrations fail with
// the reason instead of doing nothing silently.
class UnavailableHotkeyRegistrar final : public HotkeyRegistrar {
public:
    explicit UnavailableHotkeyRegistrar(QString reason) : reason_(std::move(reason)) {}
    Status registerHotkey(const QString&, const KeyCombination&) override { return Error{reason_}; }
    void unregisterHotkey(const QString&) override {}
    void unregisterAll() override {}

private:
    QString reason_;
};

}  // namespace

std::shared_ptr<HotkeyRegistrar> sharedHotkeyRegistrar()
{
    static std::shared_ptr<HotkeyRegistrar> registrar = []() -> std::shared_ptr<HotkeyRegistrar> {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return std::make_shared<UnavailableHotkeyRegistrar>(
                QStringLiteral("Global hotkeys need an X11 session"));
        auto opened = X11HotkeyRegistrar::open();
        if (!opened)
            return std::make_shared<UnavailableHotkeyRegistrar>(opened.error().message);
        return std::move(opened).value();
    }();
    return registrar;
}

}  // namespace kestrum::platform
