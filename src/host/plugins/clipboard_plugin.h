#pragma once

#include "channel/contracts/clipboard_contract.h"
#include "channel/plugin_registry.h"

namespace kestrum::host {

// Answers "com.kestrum.clipboard/methods": puts an image, or a reference to a
// video file, on the system clipboard. Every call is answered synchronously.
class ClipboardPlugin : public channel::Plugin {
    Q_OBJECT
public:
    static constexpr const char* kChannel = contracts::clipboard::kChannel.data();

    using channel::Plugin::Plugin;

    // Creates the channel on the registrar's messenger with a new plug-in as its handler.
    static void registerWith(channel::PluginRegistrar& registrar);

    void handle(const channel::MethodCall& call, channel::MethodResult result) override;

private:
    void copyImageToClipboard(const channel::Value& arguments, const channel::MethodResult& result);
    void copyVideoToClipboard(const channel::Value& arguments, const channel::MethodResult& result);
};

}  // namespace kestrum::host
