#pragma once

#include "features/dashboard/dashboard_handlers.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace kestrum::app {

class FilePathService;
class HotkeyService;
struct DashboardState;

// What the global hotkeys do on the dashboard: switch to the matching tab and
// mode, remember them, then run the dashboard's own screenshot, start or stop
// action. Undo and redo act on the editor only while it has a tool selected.
class DashboardHotkeyHandler final : public DashboardHotkeyActions {
public:
    DashboardHotkeyHandler(DashboardState& state, HotkeyService& hotkeys, FilePathService& preferences,
                           DashboardCallbacks callbacks);
    ~DashboardHotkeyHandler() override;

    QCoro::Task<> initialize() override;
    void dispose() override;

    QCoro::Task<> handleScreenshotArea();
    QCoro::Task<> handleScreenshotFullscreen();
    QCoro::Task<> handleScreenshotWindow();
    QCoro::Task<> handleRecordingWindow();
    QCoro::Task<> handleRecordingArea();
    QCoro::Task<> handleRecordingFullscreen();
    QCoro::Task<> handleStopRecording();
    QCoro::Task<> handleUndo();
    QCoro::Task<> handleRedo();

private:
    QCoro::Task<> screenshot(QString mode);
    QCoro::Task<> recording(QString mode);

    DashboardState& state_;
    HotkeyService& hotkeys_;
    FilePathService& preferences_;
    DashboardCallbacks callbacks_;
    // The service keeps the callbacks set here; they reach this handler only
    // while it lives.
    std::shared_ptr<DashboardHotkeyHandler*> self_;
};

}  // namespace kestrum::app
