#pragma once

#include "channel/plugin_registry.h"

namespace kestrum::host {

class ScreenCaptureKitPlugin : public channel::Plugin {
    Q_OBJECT
public:
    using channel::Plugin::Plugin;
    void handle(const channel::MethodCall& call, channel::MethodResult result) override;
};

}  // namespace kestrum::host
