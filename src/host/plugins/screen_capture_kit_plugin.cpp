#include "host/plugins/screen_capture_kit_plugin.h"

namespace kestrum::host {

void ScreenCaptureKitPlugin::handle(const channel::MethodCall&, channel::MethodResult result)
{
    result.notImplemented();
}

}  // namespace kestrum::host
