#pragma once

#include <QStringList>

namespace kestrum::channel {
class PluginRegistrar;
}

namespace kestrum::host {

// Registers the host's own channels.
class KestrumPlugin {
public:
    static constexpr const char* kKey = "KestrumPlugin";

    // The channels this process registers, in order.
    static QStringList registeredChannels(bool screenCaptureAvailable);

    static void registerWith(channel::PluginRegistrar& registrar, bool screenCaptureAvailable);
};

}  // namespace kestrum::host
