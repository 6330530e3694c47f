/*
 * Wires the dashboard to the application's shared services. The returned bundle holds a device
 * source and a factory; no handler is built until the factory is called with a state, and each
 * call makes a fresh set around that state. The handlers work on the caller's state rather than
 * one of their own, so it has to outlive them.
 */
#include "core/services/file_path_service.h"
#include "core/services/hotkey_service.h"
#include "core/services/permissions_service.h"
#include "features/dashboard/dashboard_handlers.h"
#include "features/dashboard/dashboard_state.h"
#include "features/dashboard/handlers/dashboard_hotkey_handler.h"
#include "features/dashboard/handlers/dashboard_recording_handler.h"
#include "features/dashboard/handlers/dashboard_screenshot_handler.h"
#include "features/dashboard/handlers/dashboard_video_handler.h"
#include "features/recording/models/device_manager.h"
#include "features/recording/services/recording_controller.h"
#include "features/recording/services/screen_capture_service.h"
#include "features/recording/services/screen_service.h"
#include "features/screenshot/services/screenshot_service.h"

#include <QDebug>

namespace kestrum::app {

namespace {

// The main window's devices: what the media-device enumerator lists.
class MediaDevices final : public DashboardDeviceSource {
public:
    QCoro::Task<> initializeDevices() override
    {
        DeviceManager& devices = DeviceManager::instance();
        co_await devices.initializeDevices();
    }
    // The lists are read from the manager at each call and not cached, so
    // DashboardState::updateDevices sees what the manager lists at that moment.
    QList<MediaDevice> cameras() const override { return DeviceManager::instance().cameras(); }
    QList<MediaDevice> audioOutputs() const override { return DeviceManager::instance().audioOutputs(); }
    QList<MediaDevice> audioInputs() const override { return DeviceManager::instance().audioInputs(); }
};

}  // namespace

DashboardServices defaultDashboardServices()
{
    // Static because the bundle carries only a bare pointer to it, which must stay valid after
    // this function returns.
    static MediaDevices devices;
    DashboardServices services;
    // Captures nothing, so it can be copied and called long after this function has ended.
    services.makeHandlers = [](DashboardState& state, DashboardCallbacks callbacks) {
        DashboardHandlers handlers;
        PermissionsService& permissions = PermissionsService::instance();
        handlers.screenshot = std::make_unique<DashboardScreenshotHandler>(
            state, std::make_shared<ScreenshotService>(FilePathService::instance(), permissions), permissions);
        ScreenCaptureService& capture = ScreenCaptureService::instance();
        // The recording service and the recording handler below are given this same object, hence
        // the shared ownership.
        auto screens = std::make_shared<ScreenService>(capture);
        auto recordings = std::make_unique<RecordingService>(capture, FilePathService::instance(), screens);
        handlers.recording = std::make_unique<DashboardRecordingHandler>(
            state, std::make_unique<RecordingController>(std::move(recordings)), screens);
        // No other handler takes the callbacks, so they can be moved instead of copied.
        handlers.hotkeys = std::make_unique<DashboardHotkeyHandler>(state, HotkeyService::instance(),
                                                                    FilePathService::instance(), std::move(callbacks));
        handlers.video = std::make_unique<DashboardVideoHandler>(state, FilePathService::instance());
        return handlers;
    };
    services.devices = &devices;
    return services;
}

}  // namespace kestrum::app
