#pragma once

#include "channel/contracts/screen_capture_contract.h"
#include "channel/plugin_registry.h"

#include <memory>

namespace kestrum::platform {
class Platform;
}

namespace kestrum::host {

class ContentEnumerator;
class ScreenCaptureInteractive;
class ScreenshotManager;

// The handler of "screen_capture_kit_plugin": checks the arguments at once,
// runs enumeration, capture and the permission request in background tasks,
// and answers every call exactly once on the GUI thread.
class ScreenCaptureKitPlugin : public channel::Plugin {
    Q_OBJECT
public:
    static constexpr const char* kChannel = contracts::screen_capture::kChannel.data();

    // On the process's shared platform (created here when this session can
    // capture the screen, so that windows are redirected from the start).
    explicit ScreenCaptureKitPlugin(QObject* parent = nullptr);
    explicit ScreenCaptureKitPlugin(std::shared_ptr<platform::Platform> platform, QObject* parent = nullptr);
    ~ScreenCaptureKitPlugin() override;

    void handle(const channel::MethodCall& call, channel::MethodResult result) override;

private:
    struct Helpers;
    Helpers& helpers();
    // The interactive pickers and screenshots (screen_capture_interactive.cpp).
    ScreenCaptureInteractive& interactive();

    std::shared_ptr<Helpers> helpers_;
    std::unique_ptr<ScreenCaptureInteractive> interactive_;
};

}  // namespace kestrum::host
