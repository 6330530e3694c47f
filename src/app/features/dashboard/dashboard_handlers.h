#pragma once

#include "core/services/cancellable.h"
#include "core/services/save_report.h"
#include "features/screenshot/services/screenshot_request.h"
#include "features/recording/models/media_device.h"
#include "features/recording/services/recording_problem.h"
#include "features/recording/services/recording_problems.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kestrum::app {

struct DashboardState;

// What the dashboard asks of the services that carry out its actions. The
// dashboard creates one set of handlers when it starts (DashboardServices::
// makeHandlers) and only talks to them through these interfaces.

// Screenshots by the dashboard's capture mode, and copy and save of the shown image.
class DashboardScreenshotActions {
public:
    virtual ~DashboardScreenshotActions() = default;
    // PNG bytes of the new screenshot, already on the clipboard; cancelled
    // when the user backed out of the pick, none when it failed.
    virtual QCoro::Task<Cancellable<QByteArray>> handleScreenshot() = 0;
    // A screenshot in the request's mode (not the dashboard's), saved where
    // the request says. Handlers that cannot do this answer failed.
    virtual QCoro::Task<ScreenshotOutcome> takeScreenshot(ScreenshotRequest request);
    // May ask the user over context; false stops the action.
    virtual QCoro::Task<bool> checkAndRequestPermissionsIfNeeded(QWidget* context) = 0;
    virtual QCoro::Task<bool> copyCapturedImage() = 0;
    // The saved path; cancelled when the user closed the save panel.
    virtual QCoro::Task<Cancellable<QString>> saveCapturedImage() = 0;
    // What the last screenshot's automatic save, or the last save of the shown
    // image, did; none when nothing was saved since it was last asked.
    virtual std::optional<SaveReport> takeSaveReport() { return std::nullopt; }
    // Why the last screenshot failed, once, when it failed because this
    // desktop lets no application pick a window.
    virtual std::optional<QString> takeUnavailablePick() { return std::nullopt; }
};

// How a start of a recording ended: a pick the user backed out of is not a
// failure (nothing is reported for it).
enum class RecordingStart { started, cancelled, countdownCancelled, failed };

// Starting and stopping recordings.
class DashboardRecordingActions {
public:
    virtual ~DashboardRecordingActions() = default;
    // Selection, countdown and start. failed when the recording could not be
    // prepared (the handler has told the user) or the dashboard went away;
    // throws when the start itself fails.
    virtual QCoro::Task<RecordingStart> handleRecordingAction(QWidget* context) = 0;
    // The finished file, or none. Throws (ServiceError) when stopping fails,
    // including when nothing records.
    virtual QCoro::Task<std::optional<QString>> stopRecording() = 0;
    // Ends a running countdown: no recording starts after it. True when one
    // was running.
    virtual bool cancelCountdown() { return false; }
    virtual bool isCountingDown() const { return false; }
    // Told the whole seconds recorded so far, about once a second while a
    // recording runs.
    virtual void setElapsedListener(std::function<void(int seconds)> listener) { (void)listener; }
    // Told once when the running recording stopped by itself: its target
    // went (a closed window, a removed display, a stream the desktop ended)
    // or its file could not be written on. stopRecording() then finishes it,
    // kept up to that moment.
    virtual void setStoppedByItselfListener(std::function<void()> listener) { (void)listener; }
    // What went wrong with the file the last stop handed back, once.
    virtual std::optional<RecordingProblem> takeStopProblem() { return std::nullopt; }
    // What the running or last recording lacks (sound that was asked for,
    // its target); known from its start on.
    virtual RecordingProblems problems() const { return {}; }
};

// The global hotkeys, registered while the dashboard lives.
class DashboardHotkeyActions {
public:
    virtual ~DashboardHotkeyActions() = default;
    virtual QCoro::Task<> initialize() = 0;
    virtual void dispose() = 0;
};

// Copy and save of the shown recording.
class DashboardVideoActions {
public:
    virtual ~DashboardVideoActions() = default;
    virtual QCoro::Task<std::optional<QString>> saveVideo() = 0;
    // Why the last saveVideo() could not write the copy, once (none after a
    // cancel or a save that worked).
    virtual std::optional<QString> takeSaveFailure() { return std::nullopt; }
    // None when the file is too large to copy (the dashboard counts it as false).
    virtual QCoro::Task<std::optional<bool>> copyVideo() = 0;
};

// The shared list of media devices.
class DashboardDeviceSource {
public:
    virtual ~DashboardDeviceSource() = default;
    virtual QCoro::Task<> initializeDevices() = 0;
    virtual QList<MediaDevice> cameras() const = 0;
    virtual QList<MediaDevice> audioOutputs() const = 0;
    virtual QList<MediaDevice> audioInputs() const = 0;
};

// The dashboard's own actions, handed to the hotkey handler.
struct DashboardCallbacks {
    std::function<QCoro::Task<>()> takeScreenshot;
    std::function<QCoro::Task<>()> startRecording;
    std::function<QCoro::Task<>()> stopRecording;
};

struct DashboardHandlers {
    std::unique_ptr<DashboardScreenshotActions> screenshot;
    std::unique_ptr<DashboardRecordingActions> recording;
    std::unique_ptr<DashboardHotkeyActions> hotkeys;
    std::unique_ptr<DashboardVideoActions> video;
};

// Everything the dashboard reaches outside itself. state lives as long as
// the handlers do (and as long as any action still running on them). A
// handler that makeHandlers leaves empty (or no makeHandlers at all) is taken
// from defaultDashboardServices(), so one service can be swapped at a time.
struct DashboardServices {
    std::function<DashboardHandlers(DashboardState& state, DashboardCallbacks callbacks)> makeHandlers;
    // Shared; outlives every dashboard.
    DashboardDeviceSource* devices = nullptr;
};

// The services a dashboard in the main window uses.
DashboardServices defaultDashboardServices();

}  // namespace kestrum::app
