#include "host/plugins/clipboard_plugin.h"

namespace kestrum::host {

void ClipboardPlugin::handle(const channel::MethodCall&, channel::MethodResult result)
{
    result.notImplemented();
}

}  // namespace kestrum::host
