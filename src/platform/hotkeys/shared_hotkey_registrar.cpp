#include "platform/hotkeys/hotkey_registrar.h"
#include "platform/hotkeys/portal_hotkey_registrar.h"
#include "platform/hotkeys/unavailable_hotkey_registrar.h"
#include "platform/hotkeys/x11_hotkey_registrar.h"
#include "platform/session.h"
#include "platform/wayland/portal/portal_client.h"

#include <QGuiApplication>

namespace kestrum::platform {

std::shared_ptr<HotkeyRegistrar> sharedHotkeyRegistrar()
{
    static std::shared_ptr<HotkeyRegistrar> registrar = []() -> std::shared_ptr<HotkeyRegistrar> {
        // The GlobalShortcuts portal is the only way a Wayland client gets
        // system-wide keys; where the desktop's portal has none, the user
        // binds our commands in the desktop's own keyboard settings.
        if (sessionBackend() == Backend::Wayland)
            return waylandHotkeyRegistrar(std::make_shared<wayland::portal::PortalClient>());
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return std::make_shared<UnavailableHotkeyRegistrar>(
                QString::fromLatin1(UnavailableHotkeyRegistrar::kNeedsX11));
        auto opened = X11HotkeyRegistrar::open();
        if (!opened)
            return std::make_shared<UnavailableHotkeyRegistrar>(opened.error().message);
        return std::move(opened).value();
    }();
    return registrar;
}

}  // namespace kestrum::platform
