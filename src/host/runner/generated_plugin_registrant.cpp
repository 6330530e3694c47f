/*
 * Holds the fixed list of plug-in keys and asks the registry for a registrar for each of them, in
 * list order.
 */
#include "host/runner/generated_plugin_registrant.h"

#include "channel/plugin_registry.h"

namespace kestrum::host {

QStringList publishedPluginKeys()
{
    return {
        QStringLiteral("UpdaterPlugin"),
        QStringLiteral("MultiWindowPlugin"),
        QStringLiteral("FilePickerPlugin"),
        QStringLiteral("MediaDevicesPlugin"),
        QStringLiteral("HotkeyRegistrarPlugin"),
        QStringLiteral("StandardPathsPlugin"),
        QStringLiteral("DisplayEnumeratorPlugin"),
        QStringLiteral("PreferencesPlugin"),
        QStringLiteral("VideoPlayerPlugin"),
        QStringLiteral("WindowManagerPlugin"),
    };
}

void registerGeneratedPlugins(channel::PluginRegistry& registry)
{
    // The returned registrar is not used here: the call is made for its effect on the registry. A
    // key added to the list above is picked up without a change here.
    for (const QString& key : publishedPluginKeys())
        registry.registrarFor(key);
}

}  // namespace kestrum::host
