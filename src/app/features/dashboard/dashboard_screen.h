#pragma once

#include "features/dashboard/dashboard_handlers.h"
#include "features/dashboard/dashboard_state.h"
#include "features/dashboard/notices/notice.h"
#include "features/recording/services/recording_request.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kestrum::app {

class DashboardContentArea;
class DashboardToolbar;
class FilePathService;

// The main window's home screen: the tool bar row on top, the content area
// below it, every action the tool bar, the hotkeys and the editor trigger, and
// the notices that report their results.
//
// The underscored operations are the entry points for the tool bar, the hotkey
// handler and the editor. Every one may outlive the screen: work that finishes
// after the screen is gone changes the state silently and shows no notice.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit DashboardScreen(DashboardServices services = defaultDashboardServices(), QWidget* parent = nullptr);
    ~DashboardScreen() override;

    DashboardState& state() { return context_->state; }
    const DashboardState& state() const { return context_->state; }
    // The row above the content area where the tool bar goes.
    QWidget* toolbarSlot() const { return toolbarSlot_; }
    DashboardToolbar* toolbar() const { return toolbar_; }
    DashboardContentArea* contentArea() const { return contentArea_; }

    // Shows the state again (content area, background) and tells the tool bar.
    void rebuild();

    // True once every start-up step (permission check, devices, stored
    // toggles, modes and tab, hotkeys) has finished, failed or not.
    bool isStartupFinished() const { return pendingStartupSteps_ == 0; }

    // Lets the editing tool bar close its pop-up before a page opens over the dashboard.
    void setEditingToolsPopupCloser(std::function<void()> close) { closeEditingToolsPopup_ = std::move(close); }

    QCoro::Task<> _handleActionButton();
    QCoro::Task<> _handleScreenshot();
    // A screenshot asked for from outside the window (the command line): the
    // same flow as _handleScreenshot in the request's mode, with its outcome.
    QCoro::Task<ScreenshotOutcome> _handleRequestedScreenshot(ScreenshotRequest request);
    QCoro::Task<> _handleRecordingAction();
    QCoro::Task<> _handleStopRecording();
    // A recording asked for from outside the window (the command line): the
    // record tab in that mode, as the tool bar sets them, then the same start
    // as the main button; and the same stop as the stop button. Both with
    // their outcome.
    QCoro::Task<RecordingOutcome> _handleRequestedRecording(QString mode);
    QCoro::Task<RecordingOutcome> _handleRequestedStop();
    // Before the application quits: a running recording is stopped like the
    // stop button does (saved where it would be), a countdown is ended; done
    // at once when nothing records.
    QCoro::Task<RecordingOutcome> _finishBeforeQuit();
    QCoro::Task<> _handleCopyCapturedImage();
    QCoro::Task<> _handleSaveCapturedImage();
    QCoro::Task<> _handleCopyVideo();
    QCoro::Task<> _handleSaveVideo();
    // Save and copy act on the recording when one is shown, else on the image.
    QCoro::Task<> _handleSave();
    QCoro::Task<> _handleCopy();
    QCoro::Task<> _exportEditedImage();
    void _switchTab(const QString& tab);
    QCoro::Task<> _handleCaptureModeChanged(QString mode);
    // The notice for a window pick this desktop does not allow, offering the
    // area mode instead.
    void showWindowPickUnavailable(const QString& reason);
    QCoro::Task<> _handleRecordingModeChanged(QString mode);
    QCoro::Task<> _handleRecordCameraChanged(bool enabled);
    QCoro::Task<> _handleRecordSystemAudioChanged(bool enabled);
    QCoro::Task<> _handleRecordMicAudioChanged(bool enabled);
    QCoro::Task<> _handleCountdownChanged(int seconds);
    void _handleToolSelected(std::optional<QString> tool);
    void _handleStrokeStyleChanged(int strokeWidth, QColor strokeColor);
    void _handleUndo();
    void _handleRedo();
    void _openSettings();
    void _clearAllAnnotations();

    // Editor callbacks.
    void onImageEdited(QByteArray image);
    void onUndoRedoStateChanged(bool canUndo, bool canRedo, std::function<void()> undo, std::function<void()> redo);
    void _handleElementConfigSync(std::optional<QString> tool, int strokeWidth, QColor strokeColor);

signals:
    void rebuilt();
    void startupFinished();

protected:
    bool event(QEvent* event) override;
    // Escape in any of the application's windows cancels a running countdown.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The state and the handlers that work on it stay alive for as long as an
    // action still runs, even when the screen goes away in the meantime.
    struct Context {
        DashboardState state;
        DashboardHandlers handlers;
        // How a recording that stopped by itself ended, for the next
        // `kestrum stop` to hear (nobody asked for that stop).
        std::optional<RecordingOutcome> unclaimedStop;
        // A stop is under way; the outcome of the last one.
        bool stopping = false;
        std::optional<RecordingOutcome> lastStop;
    };

    // A new screenshot replaces whatever the content area shows.
    static void acceptScreenshot(const QPointer<DashboardScreen>& self, Context& context, const QByteArray& image);

    QCoro::Task<RecordingOutcome> _startRecording();
    // A stop that comes while another is under way (Stop pressed as the
    // recording stops by itself) ends with that one and shows nothing more.
    QCoro::Task<RecordingOutcome> _stopRecording();
    QCoro::Task<RecordingOutcome> _stopRecordingOnce();
    // The stop after the recording stopped by itself (its target went, or
    // its file could not be written on): its file is shown, and the next
    // `kestrum stop` hears about it.
    QCoro::Task<> _finishStoppedRecording();

    // Runs one start-up step to its end, logging a failure after failureText,
    // and tells when the last of them is done.
    QCoro::Task<> _runStartupStep(QCoro::Task<> step, QString failureText);
    QCoro::Task<> _checkPermissions();
    void _scheduleDeviceListing();
    // Lists the devices now unless that has been done (a recording needs
    // them); one of the start-up steps.
    void _listDevices();
    // Lists the devices afresh and waits for the list (a microphone plugged
    // in since is found).
    QCoro::Task<> _initializeDevices();
    void _finishStartupStep();
    QCoro::Task<> _loadRecordingSettings();
    QCoro::Task<> _loadModeSettings();
    QCoro::Task<> _loadActiveTab();

    QString text(const char* key) const;
    void showNotice(Notice notice);
    void showNotice(const QString& text, NoticeKind kind);
    void removeAllNotices();

    std::shared_ptr<Context> context_;
    DashboardDeviceSource* devices_;
    FilePathService& preferences_;
    QWidget* toolbarSlot_;
    DashboardToolbar* toolbar_;
    DashboardContentArea* contentArea_;
    std::function<void()> closeEditingToolsPopup_;
    int pendingStartupSteps_ = 0;
    bool devicesListed_ = false;
};

}  // namespace kestrum::app
