#pragma once

#include "channel/contracts/permissions_contract.h"
#include "channel/plugin_registry.h"
#include "host/utils/permissions_handler.h"

#include <memory>

namespace kestrum::platform {
class Platform;
class ScreenCaptureAccess;
}

namespace kestrum::host {

// Answers "com.kestrum.permissions/methods": screen-recording access, folder
// access and the folder and save dialogs. The work is done by its
// PermissionsHandler; this class only reads arguments and answers.
class PermissionsPlugin : public channel::Plugin {
    Q_OBJECT
public:
    static constexpr const char* kChannel = contracts::permissions::kChannel.data();

    // Screen access is asked of the process's shared platform, opened on first use.
    explicit PermissionsPlugin(QObject* parent = nullptr);
    explicit PermissionsPlugin(std::shared_ptr<platform::Platform> platform, QObject* parent = nullptr);
    ~PermissionsPlugin() override;

    static void registerWith(channel::PluginRegistrar& registrar);

    void handle(const channel::MethodCall& call, channel::MethodResult result) override;

    PermissionsHandler& permissionsHandler() { return permissionsHandler_; }

private:
    platform::ScreenCaptureAccess& screenCaptureAccess();

    std::shared_ptr<platform::Platform> platform_;
    PermissionsHandler permissionsHandler_;
};

}  // namespace kestrum::host
