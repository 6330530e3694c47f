#include "host/plugins/permissions_plugin.h"

namespace kestrum::host {

void PermissionsPlugin::handle(const channel::MethodCall&, channel::MethodResult result)
{
    result.notImplemented();
}

}  // namespace kestrum::host
