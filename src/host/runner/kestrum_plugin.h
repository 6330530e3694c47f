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
    static constexpr const char* kFFmpegChannel = "com.kestrum.ffmpeg/methods";
    static constexpr const char* kPermissionsChannel = "com.kestrum.permissions/methods";
    static constexpr const char* kClipboardChannel = "com.kestrum.clipboard/methods";
    static constexpr const char* kScreenCaptureChannel = "screen_capture_kit_plugin";

    // The channels this process registers, in order.
    static QStringList registeredChannels(bool screenCaptureAvailable);

    static void registerWith(channel::PluginRegistrar& registrar, bool screenCaptureAvailable);
};

}  // namespace kestrum::host
