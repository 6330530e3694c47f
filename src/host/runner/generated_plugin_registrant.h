#pragma once

#include <QStringList>

namespace kestrum::channel {
class PluginRegistry;
}

namespace kestrum::host {

// The general facilities the UI module relies on, in registration order.
QStringList publishedPluginKeys();

// Gives each general facility its registrar. They are Qt classes the UI module
// uses directly, so a registrar is all they need from the host.
void registerGeneratedPlugins(channel::PluginRegistry& registry);

}  // namespace kestrum::host
