/*
 * Answers two startup questions without keeping any state: can a compositor be reached, and is
 * Qt's Wayland plugin on disk.
 */
#include "platform/wayland/wayland_probe.h"

#include <QDir>
#include <QLibraryInfo>

#include <wayland-client.h>

namespace kestrum::platform::wayland {

bool displayReachable()
{
    // With nullptr, libwayland takes the display from the environment.
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return false;
    wl_display_disconnect(display);
    return true;
}

bool qtPluginInstalled()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    // A missing directory gives an empty list, hence false.
    return !platforms.entryList({QStringLiteral("libqwayland-generic.so*"), QStringLiteral("libqwayland*.so")},
                                QDir::Files)
                .isEmpty();
}

}  // namespace kestrum::platform::wayland
