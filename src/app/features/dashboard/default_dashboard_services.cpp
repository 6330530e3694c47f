#include "core/services/service_error.h"
#include "features/dashboard/dashboard_handlers.h"
#include "features/dashboard/dashboard_state.h"

#include <QDebug>

namespace kestrum::app {

namespace {

// Stand-ins for the services that carry out captures and recordings. They
// keep the dashboard fully working: every action reports its result the way
// the real services report "nothing happened".

class UnavailableScreenshots final : public DashboardScreenshotActions {
public:
    QCoro::Task<std::optional<QByteArray>> handleScreenshot() override
    {
        qInfo() << "DashboardScreen: no screenshot service is available";
        co_return std::nullopt;
    }
    QCoro::Task<bool> checkAndRequestPermissionsIfNeeded(QWidget*) override { co_return true; }
    QCoro::Task<bool> copyCapturedImage() override { co_return false; }
    QCoro::Task<std::optional<QString>> saveCapturedImage() override { co_return std::nullopt; }
};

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

class NoHotkeys final : public DashboardHotkeyActions {
public:
    QCoro::Task<> initialize() override { co_return; }
    void dispose() override {}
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
    services.makeHandlers = [](DashboardState&, DashboardCallbacks) {
        DashboardHandlers handlers;
        handlers.screenshot = std::make_unique<UnavailableScreenshots>();
        handlers.recording = std::make_unique<IdleRecordings>();
        handlers.hotkeys = std::make_unique<NoHotkeys>();
        handlers.video = std::make_unique<UnavailableVideo>();
        return handlers;
    };
    services.devices = &devices;
    return services;
}

}  // namespace kestrum::app
