#include "core/services/file_path_service.h"
#include "core/services/hotkey_service.h"
#include "core/services/service_error.h"
#include "features/dashboard/dashboard_handlers.h"
#include "features/dashboard/dashboard_state.h"
#include "features/dashboard/handlers/dashboard_hotkey_handler.h"
#include "features/dashboard/handlers/dashboard_screenshot_handler.h"
#include "features/permissions/permissions_service.h"
#include "features/screenshot/services/screenshot_service.h"

#include <QDebug>

namespace kestrum::app {

namespace {

// Stand-ins for the services that carry out recordings. They keep the
// dashboard fully working: every action reports its result the way the real
// services report "nothing happened".

// Never records, so every stop is a stop without a recording.
class IdleRecordings final : public DashboardRecordingActions {
public:
    QCoro::Task<bool> handleRecordingAction(QWidget*) override
    {
        qInfo() << "DashboardScreen: no recording service is available";
        co_return false;
    }
    QCoro::Task<std::optional<QString>> stopRecording() override
    {
        throw ServiceError(QStringLiteral("No active recording to stop"));
        co_return std::nullopt;
    }
};

class UnavailableVideo final : public DashboardVideoActions {
public:
    QCoro::Task<std::optional<QString>> saveVideo() override { co_return std::nullopt; }
    QCoro::Task<std::optional<bool>> copyVideo() override { co_return false; }
};

class NoDevices final : public DashboardDeviceSource {
public:
    QCoro::Task<> initializeDevices() override { co_return; }
    QStringList cameras() const override { return {}; }
    QStringList audioOutputs() const override { return {}; }
    QStringList audioInputs() const override { return {}; }
};

}  // namespace

DashboardServices defaultDashboardServices()
{
    static NoDevices devices;
    DashboardServices services;
    services.makeHandlers = [](DashboardState& state, DashboardCallbacks callbacks) {
        DashboardHandlers handlers;
        PermissionsService& permissions = PermissionsService::instance();
        handlers.screenshot = std::make_unique<DashboardScreenshotHandler>(
            state, std::make_shared<ScreenshotService>(FilePathService::instance(), permissions), permissions);
        handlers.recording = std::make_unique<IdleRecordings>();
        handlers.hotkeys = std::make_unique<DashboardHotkeyHandler>(state, HotkeyService::instance(),
                                                                    FilePathService::instance(), std::move(callbacks));
        handlers.video = std::make_unique<UnavailableVideo>();
        return handlers;
    };
    services.devices = &devices;
    return services;
}

}  // namespace kestrum::app
