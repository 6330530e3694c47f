#pragma once

#include "features/dashboard/dashboard_handlers.h"

#include <QObject>

#include <memory>

namespace kestrum::test {

// Holds a running action until opened.
class Gate : public QObject {
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

// What the fake handlers answer, and what they were asked. Shared by the
// handlers so that it outlives the dashboard.
struct FakeOutcomes {
    bool permitted = true;
    std::optional<QByteArray> screenshot;  // none: failed
    bool screenshotCancelled = false;
    bool screenshotThrows = false;
    bool copyImage = true;
    std::optional<QString> saveImage;  // none: failed
    bool saveCancelled = false;
    bool recordingStarted = true;
    std::optional<QString> recordingError;  // thrown by the start
    std::optional<QString> stopPath;
    std::optional<QString> stopError;  // thrown by the stop
    std::optional<bool> copyVideo = true;
    std::optional<QString> saveVideo;

    // While set, every action waits for it to open before answering.
    Gate* gate = nullptr;

    int handlerSets = 0;
    int hotkeyInitializations = 0;
    int hotkeyDisposals = 0;
    int screenshotsTaken = 0;
    int permissionChecks = 0;
    app::DashboardCallbacks callbacks;
};

class FakeDevices : public app::DashboardDeviceSource {
public:
    QCoro::Task<> initializeDevices() override
    {
        ++initializations;
        co_return;
    }
    QList<app::MediaDevice> cameras() const override { return cameraList; }
    QList<app::MediaDevice> audioOutputs() const override { return outputList; }
    QList<app::MediaDevice> audioInputs() const override { return inputList; }

    QList<app::MediaDevice> cameraList, outputList, inputList;
    int initializations = 0;
};

// Services whose handlers answer from outcomes.
app::DashboardServices fakeServices(std::shared_ptr<FakeOutcomes> outcomes, FakeDevices* devices);

}  // namespace kestrum::test
