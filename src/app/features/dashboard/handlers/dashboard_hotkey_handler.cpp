/*
 * Connects the hotkey service to the dashboard's screenshot, recording, stop, undo and redo
 * actions. After initialize, a screenshot or recording key sets the tab and mode in the shared
 * state, stores both as preferences and then runs the flow supplied in the callbacks. The stop key
 * goes straight to its callback, while undo and redo call the functions currently held in the
 * state. The service may keep its callbacks longer than this handler lives, so they reach it
 * through a weak pointer.
 */
#include "features/dashboard/handlers/dashboard_hotkey_handler.h"

#include "core/services/detached_task.h"
#include "core/services/file_path_service.h"
#include "core/services/hotkey_service.h"
#include "features/dashboard/dashboard_state.h"

namespace kestrum::app {

DashboardHotkeyHandler::DashboardHotkeyHandler(DashboardState& state, HotkeyService& hotkeys,
                                               FilePathService& preferences, DashboardCallbacks callbacks)
    : state_(state),
      hotkeys_(hotkeys),
      preferences_(preferences),
      callbacks_(std::move(callbacks)),
      self_(std::make_shared<DashboardHotkeyHandler*>(this))
{
}

// Destroying self_ is what disarms the callbacks still held by the hotkey service: their lock()
// then gives null and a key press does nothing.
DashboardHotkeyHandler::~DashboardHotkeyHandler() = default;

QCoro::Task<> DashboardHotkeyHandler::initialize()
{
    using Action = QCoro::Task<> (DashboardHotkeyHandler::*)();
    const std::weak_ptr<DashboardHotkeyHandler*> weak = self_;
    // Wraps a member function as a plain callback. self points to a cell that holds the handler's
    // address, so the first star yields the pointer and the second the handler. Locking keeps only
    // the cell alive, not the handler, which is why the actions must not use members after a wait.
    const auto bind = [weak](Action action, const char* what) {
        return [weak, action, what] {
            if (const auto self = weak.lock())
                runDetached(((**self).*action)(), QString::fromLatin1(what));
        };
    };
    hotkeys_.onAreaScreenshot = bind(&DashboardHotkeyHandler::handleScreenshotArea, "DashboardHotkeyHandler: Area screenshot failed");
    hotkeys_.onFullscreenScreenshot = bind(&DashboardHotkeyHandler::handleScreenshotFullscreen, "DashboardHotkeyHandler: Fullscreen screenshot failed");
    hotkeys_.onWindowScreenshot = bind(&DashboardHotkeyHandler::handleScreenshotWindow, "DashboardHotkeyHandler: Window screenshot failed");
    hotkeys_.onWindowRecording = bind(&DashboardHotkeyHandler::handleRecordingWindow, "DashboardHotkeyHandler: Window recording failed");
    hotkeys_.onAreaRecording = bind(&DashboardHotkeyHandler::handleRecordingArea, "DashboardHotkeyHandler: Area recording failed");
    hotkeys_.onFullscreenRecording = bind(&DashboardHotkeyHandler::handleRecordingFullscreen, "DashboardHotkeyHandler: Fullscreen recording failed");
    hotkeys_.onStopRecording = bind(&DashboardHotkeyHandler::handleStopRecording, "DashboardHotkeyHandler: Stopping failed");
    hotkeys_.onUndoHotkey = bind(&DashboardHotkeyHandler::handleUndo, "DashboardHotkeyHandler: Undo failed");
    hotkeys_.onRedoHotkey = bind(&DashboardHotkeyHandler::handleRedo, "DashboardHotkeyHandler: Redo failed");
    // Comes after the assignments so that a key pressed as soon as the service is ready already
    // finds its action.
    co_await hotkeys_.initialize();
}

void DashboardHotkeyHandler::dispose()
{
    // Detached, so the caller does not wait for the release to finish.
    runDetached(hotkeys_.dispose(), QStringLiteral("DashboardHotkeyHandler: Releasing hotkeys failed"));
}

QCoro::Task<> DashboardHotkeyHandler::screenshot(QString mode)
{
    // Only locals after the first wait: the dashboard, and this handler with
    // it, may be gone by then.
    state_.activeTab = QStringLiteral("capture");
    state_.captureMode = mode;
    FilePathService& preferences = preferences_;
    const auto takeScreenshot = callbacks_.takeScreenshot;
    co_await preferences.setCaptureMode(mode);
    co_await preferences.setActiveTab(QStringLiteral("capture"));
    // Without a callback the key still changes and stores the tab and mode, but takes no
    // screenshot.
    if (takeScreenshot)
        co_await takeScreenshot();
}

// Follows the same order as screenshot, with the same rule about locals after the first wait. The
// area key, for example, sets activeTab to "record" and recordingMode to "area" and leaves
// captureMode alone, so the screenshot tab keeps its own mode.
QCoro::Task<> DashboardHotkeyHandler::recording(QString mode)
{
    state_.activeTab = QStringLiteral("record");
    state_.recordingMode = mode;
    FilePathService& preferences = preferences_;
    const auto startRecording = callbacks_.startRecording;
    co_await preferences.setRecordingMode(mode);
    co_await preferences.setActiveTab(QStringLiteral("record"));
    if (startRecording)
        co_await startRecording();
}

// The mode words differ between the tabs: an area is "rectangle" for a screenshot but "area" for a
// recording.
QCoro::Task<> DashboardHotkeyHandler::handleScreenshotArea() { return screenshot(QStringLiteral("rectangle")); }
QCoro::Task<> DashboardHotkeyHandler::handleScreenshotFullscreen() { return screenshot(QStringLiteral("fullscreen")); }
QCoro::Task<> DashboardHotkeyHandler::handleScreenshotWindow() { return screenshot(QStringLiteral("window")); }
QCoro::Task<> DashboardHotkeyHandler::handleRecordingWindow() { return recording(QStringLiteral("window")); }
QCoro::Task<> DashboardHotkeyHandler::handleRecordingArea() { return recording(QStringLiteral("area")); }
QCoro::Task<> DashboardHotkeyHandler::handleRecordingFullscreen() { return recording(QStringLiteral("fullscreen")); }

QCoro::Task<> DashboardHotkeyHandler::handleStopRecording()
{
    // The local copy lives in the coroutine frame until the stop has finished, even if the handler
    // and its callbacks_ are destroyed meanwhile.
    if (const auto stopRecording = callbacks_.stopRecording)
        co_await stopRecording();
}

QCoro::Task<> DashboardHotkeyHandler::handleUndo()
{
    // Needs a captured image, a selected tool and a callback; if one is missing, the key does
    // nothing.
    if (state_.capturedImage && state_.selectedTool && state_.undoCallback)
        state_.undoCallback();
    // Nothing is awaited here; co_return makes the function a coroutine, so it has the signature
    // bind expects.
    co_return;
}

QCoro::Task<> DashboardHotkeyHandler::handleRedo()
{
    if (state_.capturedImage && state_.selectedTool && state_.redoCallback)
        state_.redoCallback();
    co_return;
}

}  // namespace kestrum::app
