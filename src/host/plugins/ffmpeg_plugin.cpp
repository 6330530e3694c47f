#include "host/plugins/ffmpeg_plugin.h"

namespace kestrum::host {

void FFmpegPlugin::handle(const channel::MethodCall&, channel::MethodResult result)
{
    result.notImplemented();
}

}  // namespace kestrum::host
