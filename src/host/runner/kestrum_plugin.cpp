#include "host/runner/kestrum_plugin.h"

#include "channel/plugin_registry.h"
#include "host/plugins/clipboard_plugin.h"
#include "host/plugins/ffmpeg_plugin.h"
#include "host/plugins/permissions_plugin.h"
#include "host/plugins/screen_capture_kit_plugin.h"

namespace kestrum::host {

QStringList KestrumPlugin::registeredChannels(bool screenCaptureAvailable)
{
    QStringList channels{QString::fromLatin1(kFFmpegChannel), QString::fromLatin1(kPermissionsChannel),
                         QString::fromLatin1(kClipboardChannel)};
    if (screenCaptureAvailable)
        channels << QString::fromLatin1(kScreenCaptureChannel);
    return channels;
}

void KestrumPlugin::registerWith(channel::PluginRegistrar& registrar, bool screenCaptureAvailable)
{
    auto& messenger = registrar.messenger();
    registrar.addMethodCallDelegate(std::make_unique<FFmpegPlugin>(),
                                    channel::MethodChannel(QString::fromLatin1(kFFmpegChannel), messenger));
    registrar.addMethodCallDelegate(std::make_unique<PermissionsPlugin>(),
                                    channel::MethodChannel(QString::fromLatin1(kPermissionsChannel), messenger));
    registrar.addMethodCallDelegate(std::make_unique<ClipboardPlugin>(),
                                    channel::MethodChannel(QString::fromLatin1(kClipboardChannel), messenger));
    // Without screen capture the channel stays without a handler, and callers
    // see a missing handler.
    if (!screenCaptureAvailable)
        return;
    registrar.addMethodCallDelegate(std::make_unique<ScreenCaptureKitPlugin>(),
                                    channel::MethodChannel(QString::fromLatin1(kScreenCaptureChannel), messenger));
}

}  // namespace kestrum::host
