/*
 * Pairs each of the host's own channels with the plug-in that answers it. One function names the
 * channels and the other attaches a new plug-in to each, and the same flag decides in both whether
 * screen capture takes part.
 */
#include "host/runner/kestrum_plugin.h"

#include "channel/plugin_registry.h"
#include "host/plugins/clipboard_plugin.h"
#include "host/plugins/ffmpeg_plugin.h"
#include "host/plugins/permissions_plugin.h"
#include "host/plugins/screen_capture_kit_plugin.h"

namespace kestrum::host {

QStringList KestrumPlugin::registeredChannels(bool screenCaptureAvailable)
{
    // Written out by hand in the order registerWith uses. A channel added in only one of the two
    // makes this list disagree with what is really handled.
    QStringList channels{contracts::ffmpeg::kChannel, contracts::permissions::kChannel, contracts::clipboard::kChannel};
    if (screenCaptureAvailable)
        channels << contracts::screen_capture::kChannel;
    return channels;
}

void KestrumPlugin::registerWith(channel::PluginRegistrar& registrar, bool screenCaptureAvailable)
{
    auto& messenger = registrar.messenger();
    // The registrar takes ownership of each plug-in through the unique_ptr, and all the channels
    // share its one messenger.
    registrar.addMethodCallDelegate(std::make_unique<FFmpegPlugin>(),
                                    channel::MethodChannel(contracts::ffmpeg::kChannel, messenger));
    registrar.addMethodCallDelegate(std::make_unique<PermissionsPlugin>(),
                                    channel::MethodChannel(contracts::permissions::kChannel, messenger));
    registrar.addMethodCallDelegate(std::make_unique<ClipboardPlugin>(),
                                    channel::MethodChannel(contracts::clipboard::kChannel, messenger));
    // Without screen capture the channel stays without a handler, and callers
    // see a missing handler.
    if (!screenCaptureAvailable)
        return;
    registrar.addMethodCallDelegate(std::make_unique<ScreenCaptureKitPlugin>(),
                                    channel::MethodChannel(contracts::screen_capture::kChannel, messenger));
}

}  // namespace kestrum::host
