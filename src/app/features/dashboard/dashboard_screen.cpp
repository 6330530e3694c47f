/*
 * Draws the dashboard, a tool bar over a content area, and runs its screenshot, recording, copy
 * and save operations as coroutines. What they share, the state, the handlers and the record of
 * stops, lies in a Context held by shared pointer: an operation copies that pointer and a guarded
 * pointer to the screen before it waits, so its result is still kept when the screen goes first.
 * Tool bar events, hotkeys, editor reports and outside requests write to the state and then call
 * rebuild(), which shows it. The constructor builds the widgets first, then the handlers, and last
 * starts six start-up steps that end in startupFinished.
 */
#include "features/dashboard/dashboard_screen.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/services/detached_task.h"
#include "core/services/file_path_service.h"
#include "core/services/permissions_service.h"
#include "core/theme/theme_data.h"
#include "core/widgets/image_editing_tools.h"
#include "features/dashboard/notices/notice_bar.h"
#include "features/dashboard/notices/recording_problem_notice.h"
#include "features/dashboard/notices/save_notice.h"
#include "features/dashboard/toolbar/dashboard_toolbar.h"
#include "features/dashboard/toolbar/toolbar_contents.h"
#include "features/dashboard/widgets/content_area.h"
#include "features/dashboard/widgets/dashboard_editor.h"
#include "features/recording/services/temporary_recordings.h"
#include "features/settings/settings_screen.h"
#include "page_stack.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <chrono>

#include <QCoroTimer>
#include <QTimer>

namespace kestrum::app {

using namespace std::chrono_literals;

namespace {

// How long the device listing is put off when the window is still hidden on the first turn of the
// event loop.
constexpr auto kDeviceListingDelay = 1500ms;

using Action = QCoro::Task<> (DashboardScreen::*)();

// The hotkey handler keeps these callbacks; the screen may be gone when they run.
QCoro::Task<> runIfAlive(QPointer<DashboardScreen> screen, Action action)
{
    // The screen is looked up when the callback runs, not when it was made. If it is gone the task
    // simply ends. This guards the call only: an action that waits has to check again by itself
    // afterwards.
    if (screen)
        co_await ((*screen).*action)();
}

// The handlers live in the Context, which can outlive the screen while an operation is still
// running, so these callbacks hold a guarded pointer and not a plain one.
DashboardCallbacks callbacksFor(DashboardScreen* screen)
{
    const QPointer<DashboardScreen> guard(screen);
    DashboardCallbacks callbacks;
    callbacks.takeScreenshot = [guard] { return runIfAlive(guard, &DashboardScreen::_handleScreenshot); };
    callbacks.startRecording = [guard] { return runIfAlive(guard, &DashboardScreen::_handleRecordingAction); };
    callbacks.stopRecording = [guard] { return runIfAlive(guard, &DashboardScreen::_handleStopRecording); };
    return callbacks;
}

// Tool bar events run the screen's operations; those that wait are started
// and left to finish on their own.
DashboardToolbarCallbacks toolbarCallbacksFor(DashboardScreen* screen)
{
    const QPointer<DashboardScreen> guard(screen);
    // Turns a member operation without arguments into a plain callback. The failure text is kept
    // as a bare pointer until the callback runs, so it has to be a string literal.
    const auto start = [guard](Action action, const char* what) {
        return [guard, action, what] {
            if (guard)
                runDetached(((*guard).*action)(), QString::fromLatin1(what));
        };
    };
    DashboardToolbarCallbacks c;
    c.onMainAction = start(&DashboardScreen::_handleActionButton, "DashboardScreen: Action failed");
    c.onStop = start(&DashboardScreen::_handleStopRecording, "DashboardScreen: Stopping failed");
    c.onSave = start(&DashboardScreen::_handleSave, "DashboardScreen: Saving failed");
    c.onCopy = start(&DashboardScreen::_handleCopy, "DashboardScreen: Copying failed");
    c.onSettings = [guard] {
        if (guard)
            guard->_openSettings();
    };
    c.onTabChanged = [guard](const QString& tab) {
        if (guard)
            guard->_switchTab(tab);
    };
    // The same for operations that take the new value. Both lambdas are generic, so one helper
    // serves the handlers taking a mode (QString), a toggle (bool) and the countdown (int).
    const auto choice = [guard](auto handler, const char* what) {
        return [guard, handler, what](auto value) {
            if (guard)
                runDetached(((*guard).*handler)(value), QString::fromLatin1(what));
        };
    };
    c.onCaptureModeChanged =
        choice(&DashboardScreen::_handleCaptureModeChanged, "DashboardScreen: Storing the capture mode failed");
    c.onRecordingModeChanged =
        choice(&DashboardScreen::_handleRecordingModeChanged, "DashboardScreen: Storing the recording mode failed");
    c.onRecordCameraChanged =
        choice(&DashboardScreen::_handleRecordCameraChanged, "DashboardScreen: Storing the camera toggle failed");
    c.onRecordSystemAudioChanged = choice(&DashboardScreen::_handleRecordSystemAudioChanged,
                                          "DashboardScreen: Storing the system audio toggle failed");
    c.onRecordMicAudioChanged =
        choice(&DashboardScreen::_handleRecordMicAudioChanged, "DashboardScreen: Storing the microphone toggle failed");
    c.onCountdownChanged =
        choice(&DashboardScreen::_handleCountdownChanged, "DashboardScreen: Storing the countdown failed");
    c.onToolSelected = [guard](std::optional<QString> tool) {
        if (guard)
            guard->_handleToolSelected(std::move(tool));
    };
    c.onStrokeStyleChanged = [guard](int width, QColor color) {
        if (guard)
            guard->_handleStrokeStyleChanged(width, color);
    };
    // Returns the task instead of detaching it, so the caller can wait until the export is done.
    c.onExportEditedImage = [guard] { return runIfAlive(guard, &DashboardScreen::_exportEditedImage); };
    return c;
}

}  // namespace

DashboardScreen::DashboardScreen(DashboardServices services, QWidget* parent)
    : QWidget(parent),
      context_(std::make_shared<Context>()),
      devices_(services.devices),
      preferences_(FilePathService::instance())
{
    setObjectName(QStringLiteral("DashboardScreen"));
    // Set on the application and not on this widget, so that Escape reaches eventFilter whichever
    // of the application's widgets has the focus. From here on the filter can run, although the
    // handlers are only made further down.
    QCoreApplication::instance()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolbarSlot_ = new QWidget(this);
    toolbarSlot_->setObjectName(QStringLiteral("DashboardToolbarSlot"));
    auto* toolbarRow = new QHBoxLayout(toolbarSlot_);
    toolbarRow->setContentsMargins(16, 12, 16, 12);
    toolbar_ = new DashboardToolbar(context_->state, toolbarCallbacksFor(this), toolbarSlot_);
    toolbarRow->addWidget(toolbar_);
    connect(this, &DashboardScreen::rebuilt, toolbar_, &DashboardToolbar::rebuild);
    // The closer is kept by the screen and may be called late, so it holds the tools by a guarded
    // pointer and does nothing once they are gone.
    setEditingToolsPopupCloser([tools = QPointer<ImageEditingTools>(toolbar_->editingTools())] {
        if (tools)
            tools->hideOverlay();
    });
    contentArea_ = new DashboardContentArea(this);
    {
        const QPointer<DashboardScreen> self(this);
        contentArea_->setEditorCallbacks({
            .onImageEdited =
                [self](QByteArray image) {
                    if (self)
                        self->onImageEdited(std::move(image));
                },
            .onUndoRedoStateChanged =
                [self](bool canUndo, bool canRedo, std::function<void()> undo, std::function<void()> redo) {
                    if (self)
                        self->onUndoRedoStateChanged(canUndo, canRedo, std::move(undo), std::move(redo));
                },
            .onElementConfigSync =
                [self](std::optional<QString> tool, int width, QColor color) {
                    if (self)
                        self->_handleElementConfigSync(std::move(tool), width, color);
                },
        });
    }
    layout->addWidget(toolbarSlot_);
    layout->addWidget(contentArea_, 1);

    // 1. The handlers, the hotkey handler with the screen's own actions. Any
    // handler a caller leaves out is the main window's own.
    DashboardHandlers& handlers = context_->handlers;
    // makeHandlers may be empty, and it may also leave single handlers empty; the next block fills
    // either kind of gap.
    if (services.makeHandlers)
        handlers = services.makeHandlers(context_->state, callbacksFor(this));
    // A whole default set is built as soon as one handler is missing, but only the missing ones
    // are taken from it; the rest of the set is destroyed at the end of this block. After it the
    // four handlers are expected to exist, and the code below uses them without a check.
    if (!handlers.screenshot || !handlers.recording || !handlers.hotkeys || !handlers.video) {
        DashboardHandlers defaults = defaultDashboardServices().makeHandlers(context_->state, callbacksFor(this));
        if (!handlers.screenshot)
            handlers.screenshot = std::move(defaults.screenshot);
        if (!handlers.recording)
            handlers.recording = std::move(defaults.recording);
        if (!handlers.hotkeys)
            handlers.hotkeys = std::move(defaults.hotkeys);
        if (!handlers.video)
            handlers.video = std::move(defaults.video);
    }
    // The stop button counts the seconds of a running recording.
    const QPointer<DashboardScreen> guard(this);
    // Weak, because the Context owns the recording handler and the handler keeps this listener: a
    // shared pointer here would close a circle, and neither would ever be freed.
    const std::weak_ptr<Context> weakContext = context_;
    handlers.recording->setElapsedListener([guard, weakContext](int seconds) {
        // The seconds are stored even when the screen is gone but the Context still lives. On
        // screen only the tool bar is rebuilt, as this comes about once a second and the content
        // area shows nothing of it.
        if (const std::shared_ptr<Context> context = weakContext.lock())
            context->state.recordingElapsedSeconds = seconds;
        if (guard)
            guard->toolbar_->rebuild();
    });
    // A recording that ends without a request is finished here through the usual stop, so its file
    // and notices come out as if the user had stopped it.
    handlers.recording->setStoppedByItselfListener([guard] {
        if (guard)
            runDetached(guard->_finishStoppedRecording(),
                        QStringLiteral("DashboardScreen: Finishing the stopped recording failed"));
    });
    // Shows the state as it stands before anything has been loaded; the steps below call rebuild()
    // again as their values arrive.
    rebuild();

    // 2-7. Started in order, none awaited: they interleave at their waits.
    pendingStartupSteps_ = 6;
    // The count set above is five calls of _runStartupStep plus the device listing, 5 + 1 = 6. It
    // has to be set before the first step starts, because a step that needs no waiting counts
    // itself down at once. Adding or removing a step means changing the number too, or
    // startupFinished comes early or not at all.
    _runStartupStep(_checkPermissions(), QStringLiteral("DashboardScreen: Permission check failed"));
    // This step runs from a timer, so the count stays above zero while the constructor runs and
    // startupFinished can still be connected to afterwards.
    _scheduleDeviceListing();
    _runStartupStep(_loadRecordingSettings(), QStringLiteral("DashboardScreen: Loading recording settings failed"));
    _runStartupStep(_loadModeSettings(), QStringLiteral("DashboardScreen: Loading modes failed"));
    _runStartupStep(_loadActiveTab(), QStringLiteral("DashboardScreen: Loading the active tab failed"));
    _runStartupStep(handlers.hotkeys->initialize(), QStringLiteral("DashboardScreen: Hotkey setup failed"));
}

// Called explicitly because destroying the screen need not destroy the handlers: a running
// operation may still hold the Context. Without it the hotkeys could stay registered for a
// dashboard that no longer exists.
DashboardScreen::~DashboardScreen() { context_->handlers.hotkeys->dispose(); }

void DashboardScreen::rebuild()
{
    // A recording saved before stays in the temporary folder only while it is on show.
    TemporaryRecordings::instance().setShown(context_->state.recordedVideoPath);
    // The content area is given the state directly, while the tool bar follows through rebuilt(),
    // which the constructor connected to it. Changing the state alone shows nothing, so whoever
    // writes to it calls this afterwards.
    contentArea_->sync(context_->state);
    update();
    emit rebuilt();
}

QString DashboardScreen::text(const char* key) const { return Localization::of(this).translate(key); }

void DashboardScreen::showNotice(Notice notice)
{
    // The bar is looked up at each call, since it belongs to the surroundings and not to the
    // screen. Where there is none the text goes to the log, so it is not lost.
    if (NoticeBar* bar = NoticeBar::of(this))
        bar->showNotice(std::move(notice));
    else
        qInfo().noquote() << "DashboardScreen: notice without a notice bar:" << notice.text;
}

void DashboardScreen::showNotice(const QString& text, NoticeKind kind) { showNotice(Notice{text, kind}); }

bool DashboardScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Null while the constructor has not yet made the handlers, as the filter is installed
        // before them.
        DashboardRecordingActions* recording = context_->handlers.recording.get();
        if (recording && recording->isCountingDown()) {
            // Only a running countdown takes the key. It is swallowed then, so the same Escape
            // does not also close a dialog or page; at other times it passes on untouched.
            recording->cancelCountdown();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DashboardScreen::removeAllNotices()
{
    if (NoticeBar* bar = NoticeBar::of(this))
        bar->removeAll();
}

// ---- start-up ----

QCoro::Task<> DashboardScreen::_runStartupStep(QCoro::Task<> step, QString failureText)
{
    // Taken before the wait, as the screen may be destroyed while the step runs. In that case
    // nothing is counted, and there is no one left to tell.
    QPointer<DashboardScreen> self(this);
    co_await runDetached(std::move(step), std::move(failureText));
    if (self)
        self->_finishStartupStep();
}

void DashboardScreen::_finishStartupStep()
{
    // Fires exactly when the count reaches zero, so each step must count itself down once and no
    // more. The device step has two routes to this point, and devicesListed_ keeps them from both
    // counting.
    if (--pendingStartupSteps_ == 0)
        emit startupFinished();
}

QCoro::Task<> DashboardScreen::_checkPermissions()
{
    // The answer is not used here. The operations that need the permission ask for it again when
    // they run.
    co_await PermissionsService::instance().checkScreenRecordingPermission();
}

void DashboardScreen::_scheduleDeviceListing()
{
    // Listing the devices starts the media backends, which holds the GUI
    // thread for up to a quarter of a second. A Kestrum started without its
    // window (by a command) shows that command's overlays first; a recording
    // lists them at once when it starts earlier. Timers rather than a
    // waiting coroutine: one that quits early leaves nothing suspended.
    QTimer::singleShot(0, this, [this] {
        // Asked from the event loop because during construction the window has not been shown yet,
        // and every start would look like one without a window.
        if (window()->isVisible())
            _listDevices();
        else
            QTimer::singleShot(kDeviceListingDelay, this, [this] { _listDevices(); });
    });
}

void DashboardScreen::_listDevices()
{
    // A recording or an audio toggle may have listed the devices before the timer ran.
    // _initializeDevices has then counted this step already, and counting it again here would
    // upset startupFinished.
    if (devicesListed_)
        return;
    devicesListed_ = true;
    if (devices_) {
        QPointer<DashboardScreen> self(this);
        // The three values are handed to the lambda as parameters and not captured. The lambda
        // object is a temporary that dies at the end of the statement, while the coroutine keeps
        // its own copies of its parameters.
        auto context = context_;
        DashboardDeviceSource* devices = devices_;
        // Done before this returns: the enumerator has nothing to wait for.
        runDetached(
            [](QPointer<DashboardScreen> self, std::shared_ptr<Context> context,
               DashboardDeviceSource* devices) -> QCoro::Task<> {
                co_await devices->initializeDevices();
                context->state.updateDevices(*devices);
                if (self)
                    self->rebuild();
            }(self, context, devices),
            QStringLiteral("DashboardScreen: Device initialization failed"));
    }
    // Reached without a device source too, so that a dashboard that has none still finishes its
    // start-up.
    _finishStartupStep();
}

// Lists the devices anew at each call, where _listDevices does so once. The first call also takes
// over the start-up step: if a recording starts one second after a start without a window, first
// is true and the step is counted here, and the timer that fires at 1.5 seconds finds
// devicesListed_ set and returns.
QCoro::Task<> DashboardScreen::_initializeDevices()
{
    // The listing put off at start is this one, if it has not run yet.
    const bool first = !std::exchange(devicesListed_, true);
    QPointer<DashboardScreen> self(this);
    if (devices_) {
        auto context = context_;
        DashboardDeviceSource* devices = devices_;
        auto listing = devices->initializeDevices();
        co_await listing;
        // Written through the local context, so the list is stored even if the screen went during
        // the wait.
        context->state.updateDevices(*devices);
        if (self)
            self->rebuild();
    }
    if (first && self)
        self->_finishStartupStep();
}

QCoro::Task<> DashboardScreen::_loadRecordingSettings()
{
    QPointer<DashboardScreen> self(this);
    auto context = context_;
    // A local reference, because preferences_ is a member and the screen may be gone after the
    // first of the four waits. The service itself is the shared instance and does not depend on
    // the screen.
    FilePathService& preferences = preferences_;
    const bool camera = co_await preferences.getRecordCameraEnabled();
    const bool systemAudio = co_await preferences.getRecordSystemAudioEnabled();
    const bool microphone = co_await preferences.getRecordMicAudioEnabled();
    const int countdown = co_await preferences.getCountdownTime();
    // Stored only after all four values have been read, with no wait in between, so no rebuild
    // shows some of them loaded and others not.
    DashboardState& state = context->state;
    state.recordCamera = camera;
    state.recordSystemAudio = systemAudio;
    state.recordMicAudio = microphone;
    state.countdownTime = offeredCountdown(countdown);
    if (self)
        self->rebuild();
}

QCoro::Task<> DashboardScreen::_loadModeSettings()
{
    QPointer<DashboardScreen> self(this);
    auto context = context_;
    FilePathService& preferences = preferences_;
    const QString recordingMode = co_await preferences.getRecordingMode();
    const QString captureMode = co_await preferences.getCaptureMode();
    // As with the recording settings, both modes are read first and then stored together.
    context->state.recordingMode = recordingMode;
    context->state.captureMode = captureMode;
    if (self)
        self->rebuild();
}

QCoro::Task<> DashboardScreen::_loadActiveTab()
{
    QPointer<DashboardScreen> self(this);
    auto context = context_;
    // With a single read the member is used only before the wait, so no local reference is needed
    // here.
    const QString tab = co_await preferences_.getActiveTab();
    context->state.activeTab = tab;
    if (self)
        self->rebuild();
}

// ---- main actions ----

QCoro::Task<> DashboardScreen::_handleActionButton()
{
    QPointer<DashboardScreen> self(this);
    auto context = context_;
    bool permitted = false;
    try {
        permitted = co_await context->handlers.screenshot->checkAndRequestPermissionsIfNeeded(this);
    } catch (...) {
        // A check that throws leaves permitted false and so counts as a refusal: the action ends
        // without going on to capture or record.
        qWarning().noquote() << QStringLiteral("DashboardScreen: Permission check failed: ") + currentErrorText();
    }
    if (!permitted || !self)
        co_return;
    // Read after the permission wait, so the tab that is active now decides, even if the user
    // switched while being asked.
    const QString tab = context->state.activeTab;
    if (tab == QLatin1String("capture"))
        co_await self->_handleScreenshot();
    else if (tab == QLatin1String("record"))
        co_await self->_handleRecordingAction();
}

QCoro::Task<> DashboardScreen::_handleScreenshot()
{
    QPointer<DashboardScreen> self(this);
    auto context = context_;
    // Refers into the Context. It stays valid across the waits because the local shared pointer
    // above keeps the Context alive.
    DashboardScreenshotActions& screenshots = *context->handlers.screenshot;
    try {
        // Hotkeys call this operation directly, without passing through _handleActionButton, so it
        // has to ask for itself. A press of the button therefore asks twice.
        const bool permitted = co_await screenshots.checkAndRequestPermissionsIfNeeded(this);
        if (!permitted || !self)
            co_return;
        const Cancellable<QByteArray> image = co_await screenshots.handleScreenshot();
        if (image.cancelled)
            co_return;  // the user's choice: nothing to report
        if (!image) {
            // Fetched before looking at the screen, because the handler gives the reason only once
            // and it belongs to this attempt.
            const std::optional<QString> unavailable = screenshots.takeUnavailablePick();
            if (self && unavailable)
                self->showWindowPickUnavailable(*unavailable);
            else if (self)
                self->showNotice(self->text(l10n::screenshotFailed), NoticeKind::failure);
            co_return;
        }
        // The image goes into the state even if the screen is gone; only the notice further down
        // needs the screen.
        acceptScreenshot(self, *context, *image.value);
        // Taking the report also clears it in the handler, so it is fetched on every success.
        // Otherwise the next save could show the result of this one.
        const std::optional<SaveReport> saved = screenshots.takeSaveReport();
        if (self)
            self->showNotice(screenshotTakenNotice(saved, [&](const char* key) { return self->text(key); }));
    } catch (...) {
        qWarning().noquote() << QStringLiteral("DashboardScreen: Screenshot failed: ") + currentErrorText();
        if (self)
            self->showNotice(self->text(l10n::failedToTakeScreenshot), NoticeKind::failure);
    }
}

// Makes a new image the one on show. The screen may already be gone when this is called, so it
// works through the two arguments and uses no members of its own.
void DashboardScreen::acceptScreenshot(const QPointer<DashboardScreen>& self, Context& context, const QByteArray& image)
{
    if (self)
        self->_clearAllAnnotations();
    // The old annotations have been cleared by now, while the old image was still in the state.
    // Clearing them after the new image is in would act on the wrong picture.
    DashboardState& state = context.state;
    state.capturedImage = image;
    state.editedImage.reset();
    state.selectedTool.reset();
    // _handleSave and _handleCopy choose the recording whenever a path is set. With an old path
    // left here, saving the new screenshot would save the earlier video instead.
    state.recordedVideoPath.reset();
    if (self)
        self->rebuild();
}

// The screenshot for a request from outside: it follows the request's mode rather than the one
// picked in the tool bar, and reports the result to the caller as well as in a notice.
QCoro::Task<ScreenshotOutcome> DashboardScreen::_handleRequestedScreenshot(ScreenshotRequest request)
{
    QPointer<DashboardScreen> self(this);
    auto context = context_;
    DashboardScreenshotActions& screenshots = *context->handlers.screenshot;
    ScreenshotOutcome outcome;
    bool thrown = false;
    try {
        const bool permitted = co_await screenshots.checkAndRequestPermissionsIfNeeded(this);
        if (!permitted) {
            // A refusal is answered with a message only; no notice is shown from here.
            outcome.message = QStringLiteral("screen capture is not permitted");
            co_return outcome;
        }
        // Unlike _handleScreenshot this goes on without the screen, since the caller still waits
        // for an answer and the handlers live in the Context.
        outcome = co_await screenshots.takeScreenshot(std::move(request));
    } catch (...) {
        qWarning().noquote() << QStringLiteral("DashboardScreen: Screenshot failed: ") + currentErrorText();
        outcome = ScreenshotOutcome{};
        outcome.message = currentErrorText();
        if (self)
            self->showNotice(self->text(l10n::failedToTakeScreenshot), NoticeKind::failure);
        thrown = true;
    }
    // The notice has been shown in the handler above. Going on would reach the check for a missing
    // image and show a second one.
    if (thrown)
        co_return outcome;
    if (!outcome.image) {
        if (self && outcome.status == ScreenshotOutcome::Status::unavailable)
            self->showWindowPickUnavailable(outcome.message);
        else if (self)
            self->showNotice(self->text(l10n::screenshotFailed), NoticeKind::failure);
        co_return outcome;
    }
    // An outcome may carry an image although its file could not be written (saveFailed). The image
    // is put on show in that case too, and only the notice below differs.
    acceptScreenshot(self, *context, *outcome.image);
    const std::optional<SaveReport> saved = screenshots.takeSaveReport();
    if (!self)
        co_return outcome;
    if (outcome.status == ScreenshotOutcome::Status::saveFailed)
        self->showNotice(self->text(l10n::screenshotSaveFailed), NoticeKind::failure);
    else
        self->showNotice(screenshotTakenNotice(saved, [&](const char* key) { return self->text(key); }));
    co_return outcome;
}

QCoro::Task<> DashboardScreen::_handleRecordingAction()
{
    // The outcome is dropped, as the button and the hotkey have no one to give it to; the user
    // learns of it through the notices of _startRecording.
    co_await _startRecording();
}

QCoro::Task<> DashboardScreen::_handleStopRecording()
{
    co_await _stopRecording();
}

QCoro::Task<RecordingOutcome> DashboardScreen::_handleRequestedRecording(QString mode)
{
    QPointer<DashboardScreen> self(this);
    // While a recording runs its mode stays on show; the start below refuses.
    if (!context_->state.isRecording) {
        _switchTab(QStringLiteral("record"));
        try {
            co_await _handleRecordingModeChanged(mode);
        } catch (...) {
            // The mode is set for this recording; only remembering it failed.
            qWarning().noquote() << QStringLiteral("DashboardScreen: Storing the recording mode failed: ") +
                                        currentErrorText();
        }
    }
    // Storing the mode may have waited long enough for the screen to go, and the start needs the
    // screen for the selection and countdown.
    if (!self)
        co_return RecordingOutcome::failed(QStringLiteral("the main window is gone"));
    co_return co_await self->_startRecording();
}

QCoro::Task<RecordingOutcome> DashboardScreen::_handleRequestedStop()
{
    // A recording that ended by itself left its outcome here for the next one who asks. The first
    // request after that gets it, file path included, and the exchange empties the slot, so a
    // second request goes on to _stopRecording like any other.
    if (!context_->state.isRecording && context_->unclaimedStop) {
        const RecordingOutcome outcome = *std::exchange(context_->unclaimedStop, std::nullopt);
        co_return outcome;
    }
    co_return co_await _stopRecording();
}

QCoro::Task<> DashboardScreen::_finishStoppedRecording()
{
    auto context = context_;
    // The stop may already have been carried out by someone else when this runs; then there is
    // nothing to finish.
    if (!context->state.isRecording)
        co_return;
    auto stopping = _stopRecording();
    const RecordingOutcome outcome = co_await stopping;
    // Kept because nobody asked for this stop. A command that comes later to stop the recording
    // still gets its file from _handleRequestedStop, instead of an error that nothing records.
    context->unclaimedStop = outcome;
}

QCoro::Task<RecordingOutcome> DashboardScreen::_finishBeforeQuit()
{
    DashboardRecordingActions* recording = context_->handlers.recording.get();
    // cancelCountdown answers true only when a countdown was running. No file exists then, so
    // quitting can go on at once.
    if (recording && recording->cancelCountdown())
        co_return RecordingOutcome::done();
    if (!context_->state.isRecording)
        co_return RecordingOutcome::done();
    qInfo() << "Stopping the recording before quitting";
    // Waited for, so that the file is complete before the application ends; the caller learns from
    // the outcome whether that worked.
    auto stopping = _stopRecording();
    const RecordingOutcome outcome = co_await stopping;
    co_return outcome;
}

QCoro::Task<RecordingOutcome> DashboardScreen::_startRecording()
{
    QPointer<DashboardScreen> self(this);
    auto context = context_;
    RecordingOutcome outcome;
    try {
        // A microphone plugged in since the last look is used (and a first
        // recording lists the devices at once).
        auto listing = _initializeDevices();
        co_await listing;
        if (!self)
            co_return RecordingOutcome::failed(QStringLiteral("the main window is gone"));
        // Passes the screen itself, which was checked just above with no wait in between. The
        // endings other than started return before the state is touched, so the dashboard never
        // shows a recording that did not begin.
        const RecordingStart start = co_await context->handlers.recording->handleRecordingAction(this);
        if (start == RecordingStart::cancelled)
            co_return RecordingOutcome::cancelled();
        if (start == RecordingStart::countdownCancelled)
            co_return RecordingOutcome::cancelled(QStringLiteral("the countdown was cancelled"));
        if (start == RecordingStart::failed)
            co_return RecordingOutcome::failed(QStringLiteral("the recording could not be prepared"));
        // An outcome nobody asked for belongs to an earlier recording. Left in place, it could be
        // handed out after this one has ended, naming the wrong file.
        context->unclaimedStop.reset();
        context->state.recordingElapsedSeconds = 0;
        // Set whether or not the screen still exists, because the recording does run and later
        // stops rely on this flag.
        context->state.isRecording = true;
        if (self) {
            self->rebuild();
            // Known from the start on, so the user hears at once that, for example, sound is
            // missing, and not only when the recording is over.
            const RecordingProblems problems = context->handlers.recording->problems();
            if (problems.any())
                self->showNotice(self->text(l10n::recordingStarted) + QLatin1Char('\n') +
                                     problems.describe([&](const char* key) { return self->text(key); }),
                                 NoticeKind::warning);
            else
                self->showNotice(self->text(l10n::recordingStarted), NoticeKind::success);
        }
        outcome = RecordingOutcome::done();
    } catch (...) {
        // Read inside the handler, where there is a current exception to describe.
        const QString error = currentErrorText();
        if (self)
            self->showNotice(self->text(l10n::recordingFailed) + QStringLiteral(": ") + error, NoticeKind::failure);
        outcome = RecordingOutcome::failed(error);
    }
    co_return outcome;
}

// Lets one stop run at a time. The first caller does the work; those who come while it is busy
// wait for it and get the same outcome, so a click and a command at the same moment do not stop
// the recording twice.
QCoro::Task<RecordingOutcome> DashboardScreen::_stopRecording()
{
    auto context = context_;
    // isRecording cannot serve for this check: it turns false in the middle of a stop, before the
    // outcome is known.
    if (context->stopping) {
        while (context->stopping)
            co_await QCoro::sleepFor(10ms);
        // Whoever asked now has the outcome: it is claimed.
        context->unclaimedStop.reset();
        // The fallback is used only when the running stop ended without storing an outcome.
        co_return context->lastStop.value_or(RecordingOutcome::done());
    }
    context->stopping = true;
    // Clears the flag on every way out, exceptions included; otherwise the loop above would wait
    // for ever. It holds the Context itself, as the screen may be gone by then.
    const auto ended = qScopeGuard([context] { context->stopping = false; });
    // Emptied first, so that someone waiting cannot receive the outcome of an earlier stop.
    context->lastStop.reset();
    auto stopping = _stopRecordingOnce();
    const RecordingOutcome outcome = co_await stopping;
    context->lastStop = outcome;
    co_return outcome;
}

// The work of a single stop, called by _stopRecording, which keeps two from overlapping. It fills
// in the outcome for the caller before it turns to the notices, which need the screen.
QCoro::Task<RecordingOutcome> DashboardScreen::_stopRecordingOnce()
{
    QPointer<DashboardScreen> self(this);
    auto context = context_;
    DashboardState& state = context->state;
    // A stop during the countdown ends it: nothing is recorded, and nothing
    // is left to stop.
    if (context->handlers.recording && context->handlers.recording->cancelCountdown()) {
        // Handled before any notice about stopping appears, and without calling stopRecording(),
        // which throws when nothing records.
        removeAllNotices();
        co_return RecordingOutcome::done();
    }
    qInfo() << "Stopping recording...";
    showNotice(Notice{text(l10n::stoppingRecording), NoticeKind::info, 10s, true});
    RecordingOutcome outcome;
    try {
        const std::optional<QString> path = co_await context->handlers.recording->stopRecording();
        // The earlier recording and any image leave the state together, and the rebuild that
        // follows takes them off the screen before the new file is set.
        state.isRecording = false;
        state.recordedVideoPath.reset();
        state.clearCapturedImage();
        if (self)
            self->rebuild();
        // One turn of the event loop, so that the player for an earlier file is
        // gone before the one for this file appears.
        co_await QCoro::sleepFor(0ms);
        if (path) {
            state.recordedVideoPath = path;
            if (self)
                self->rebuild();
        }
        const QFileInfo file(path.value_or(QString()));
        // Three cases in one number: -1 when there is no path or no file at it, 0 for an empty
        // file, and above 0 the size in bytes. The tests below depend on these, so no file and an
        // empty file give different messages.
        const qint64 length = path && file.isFile() ? file.size() : -1;
        // Fetched whatever the size, because the handler gives it only once and it belongs to this
        // file.
        const std::optional<RecordingProblem> fileProblem = context->handlers.recording->takeStopProblem();
        const RecordingProblems problems = context->handlers.recording->problems();
        // The texts are translated through the screen, so without one this stays empty.
        const QString lacking =
            self ? problems.describe([&](const char* key) { return self->text(key); }) : QString();
        if (length > 0 && fileProblem) {
            // Kept, but not as asked: the command that stopped it fails, and
            // still says where the file is.
            outcome = RecordingOutcome::failed(fileProblem->describe());
            // A failed outcome with a path: the caller is told of the problem and can still find
            // the file that was kept.
            outcome.path = path;
        } else if (length > 0) {
            outcome = RecordingOutcome::done(path);
            outcome.problem = lacking;
        } else {
            outcome = RecordingOutcome::failed(length == 0 ? QStringLiteral("the recording file is empty")
                                                           : QStringLiteral("the recording left no file"));
        }
        if (!self)
            co_return outcome;
        // Removes the notice about stopping put up above, which would otherwise stay for up to ten
        // seconds beside the result.
        self->removeAllNotices();
        if (length > 0 && fileProblem) {
            qInfo().noquote() << QStringLiteral("Recording kept: %1 (%2 bytes)").arg(*path).arg(length);
            self->showNotice(recordingProblemNotice(*fileProblem, [&](const char* key) { return self->text(key); }));
        } else if (length >= 0) {
            qInfo().noquote() << QStringLiteral("Recording saved: %1 (%2 bytes)").arg(*path).arg(length);
            if (length < 1) {
                self->showNotice(Notice{self->text(l10n::recordingEmptyFile), NoticeKind::warning, 5s});
            } else {
                // Counted in units of 1024 * 1024 bytes with one decimal: a file of 1,572,864
                // bytes gives 1.5.
                const QString megabytes = QString::number(length / 1024.0 / 1024.0, 'f', 1);
                const QString stopped = self->text(l10n::recordingStopped) + QLatin1Char('\n') +
                                        self->text(l10n::recordingFile) + QStringLiteral(": ") + file.fileName() +
                                        QLatin1Char('\n') + self->text(l10n::recordingSize) + QStringLiteral(": ") +
                                        megabytes + QStringLiteral(" MB");
                // A recording kept with a problem says so, and stays up longer.
                if (lacking.isEmpty())
                    self->showNotice(Notice{stopped, NoticeKind::success, 4s});
                else
                    self->showNotice(Notice{lacking + QLatin1Char('\n') + stopped, NoticeKind::warning, 10s});
            }
        }
    } catch (...) {
        const QString error = currentErrorText();
        // Cleared on failure as well, so the dashboard does not stay in its recording state. If
        // stopRecording() itself threw, the path and image on show are untouched, as they are only
        // reset after it succeeds.
        state.isRecording = false;
        outcome = RecordingOutcome::failed(error);
        if (self) {
            self->rebuild();
            self->removeAllNotices();
            self->showNotice(self->text(l10n::stopRecordingFailed) + QStringLiteral(": ") + error,
                             NoticeKind::failure);
        }
    }
    co_return outcome;
}

// ---- copy and save ----

QCoro::Task<> DashboardScreen::_handleCopyCapturedImage()
{
    QPointer<DashboardScreen> self(this);
    auto context = context_;
    // Works without the screen, as the handler belongs to the Context; only the notice is left out
    // then.
    const bool copied = co_await context->handlers.screenshot->copyCapturedImage();
    if (self)
        self->showNotice(self->text(copied ? l10n::screenshotCopiedSuccess : l10n::failedToCopyImage),
                         copied ? NoticeKind::success : NoticeKind::failure);
}

QCoro::Task<> DashboardScreen::_handleSaveCapturedImage()
{
    QPointer<DashboardScreen> self(this);
    auto context = context_;
    // The file gets what is on screen now: the editor encodes it on request.
    co_await _exportEditedImage();
    if (!self)
        co_return;
    const Cancellable<QString> path = co_await context->handlers.screenshot->saveCapturedImage();
    // Fetched even after a cancelled save or when the screen is gone, because taking it clears it
    // and a later save must not show it.
    const std::optional<SaveReport> report = context->handlers.screenshot->takeSaveReport();
    // A closed save panel is the user's choice: nothing to report.
    if (self && !path.cancelled)
        self->showNotice(screenshotSavedNotice(path.value, report, [&](const char* key) { return self->text(key); }));
}

QCoro::Task<> DashboardScreen::_handleCopyVideo()
{
    QPointer<DashboardScreen> self(this);
    auto context = context_;
    const std::optional<bool> copied = co_await context->handlers.video->copyVideo();
    // None means the file was too large to copy. It is treated like a copy that failed and gives
    // the same notice.
    const bool ok = copied.value_or(false);
    if (self)
        self->showNotice(self->text(ok ? l10n::videoPathCopied : l10n::failedToCopyVideo),
                         ok ? NoticeKind::success : NoticeKind::failure);
}

QCoro::Task<> DashboardScreen::_handleSaveVideo()
{
    QPointer<DashboardScreen> self(this);
    auto context = context_;
    const std::optional<QString> path = co_await context->handlers.video->saveVideo();
    if (!self)
        co_return;
    // Taken once per save, also after one that worked, so an old reason does not turn up later. It
    // is shown only while a recording is still on show, since that notice also names where the
    // recording lies.
    const std::optional<QString> failure = context->handlers.video->takeSaveFailure();
    if (path)
        self->showNotice(Notice{self->text(l10n::videoSavedSuccess) + QLatin1Char('\n') + QFileInfo(*path).fileName(),
                                NoticeKind::success, 4s});
    else if (failure && context->state.recordedVideoPath)
        // The copy failed, the recording did not: it is still where it was.
        self->showNotice(recordingSaveFailedNotice(*failure, *context->state.recordedVideoPath,
                                                   [&](const char* key) { return self->text(key); }));
    else
        self->showNotice(Notice{self->text(l10n::videoSaveFailed), NoticeKind::failure, 3s});
}

QCoro::Task<> DashboardScreen::_handleSave()
{
    // The path decides, not the active tab: what is on show is what gets saved. A new screenshot
    // clears the path and a finished recording clears the image, so the two do not compete.
    if (context_->state.recordedVideoPath)
        return _handleSaveVideo();
    return _handleSaveCapturedImage();
}

QCoro::Task<> DashboardScreen::_handleCopy()
{
    // Follows the same rule as _handleSave, so both buttons act on the same item.
    if (context_->state.recordedVideoPath)
        return _handleCopyVideo();
    return _handleCopyCapturedImage();
}

QCoro::Task<> DashboardScreen::_exportEditedImage()
{
    // Without an editor there is nothing to export and the task ends at once, so callers need not
    // check first.
    if (DashboardEditor* editor = contentArea_->editor())
        co_await editor->exportEditedImage();
}

// ---- tool bar choices ----

void DashboardScreen::_switchTab(const QString& tab)
{
    context_->state.activeTab = tab;
    // The record tab shows no editing tools, so none stays picked behind them.
    if (tab == QLatin1String("record")) {
        context_->state.selectedTool.reset();
        if (closeEditingToolsPopup_)
            closeEditingToolsPopup_();
    }
    rebuild();
    // Stored in the background: the switch is already visible and stands for this session even if
    // storing it fails.
    runDetached(preferences_.setActiveTab(tab), QStringLiteral("DashboardScreen: Storing the tab failed"));
}

QCoro::Task<> DashboardScreen::_handleCaptureModeChanged(QString mode)
{
    // The choice takes effect and shows before it is stored, as with the other choices below. A
    // failed store reaches the caller as an exception but does not undo the choice.
    context_->state.captureMode = mode;
    rebuild();
    co_await preferences_.setCaptureMode(mode);
}

void DashboardScreen::showWindowPickUnavailable(const QString& reason)
{
    qInfo().noquote() << QStringLiteral("DashboardScreen: window picks unavailable: ") + reason;
    QPointer<DashboardScreen> self(this);
    Notice notice{text(l10n::windowPickUnavailable), NoticeKind::warning, std::chrono::seconds(8)};
    // The button may be pressed seconds later, hence the guarded pointer. It only switches the
    // capture mode to area; taking the screenshot is left to the user.
    notice.action = NoticeAction{text(l10n::areaScreenshot), [self] {
                                     if (self)
                                         runDetached(self->_handleCaptureModeChanged(QStringLiteral("rectangle")),
                                                     QStringLiteral("DashboardScreen: Switching to area failed"));
                                 }};
    showNotice(std::move(notice));
}

QCoro::Task<> DashboardScreen::_handleRecordingModeChanged(QString mode)
{
    // Set before the wait, which _handleRequestedRecording counts on: it catches a failed store
    // and still records in this mode.
    context_->state.recordingMode = mode;
    rebuild();
    co_await preferences_.setRecordingMode(mode);
}

QCoro::Task<> DashboardScreen::_handleRecordCameraChanged(bool enabled)
{
    context_->state.recordCamera = enabled;
    rebuild();
    co_await preferences_.setRecordCameraEnabled(enabled);
}

QCoro::Task<> DashboardScreen::_handleRecordSystemAudioChanged(bool enabled)
{
    context_->state.recordSystemAudio = enabled;
    rebuild();
    co_await preferences_.setRecordSystemAudioEnabled(enabled);
    // Switching the sound on lists the devices again, so one plugged in since the last look can be
    // used. Switching it off needs no list. The microphone toggle below does the same.
    if (enabled) {
        auto listing = _initializeDevices();
        co_await listing;
    }
}

QCoro::Task<> DashboardScreen::_handleRecordMicAudioChanged(bool enabled)
{
    context_->state.recordMicAudio = enabled;
    rebuild();
    co_await preferences_.setRecordMicAudioEnabled(enabled);
    if (enabled) {
        auto listing = _initializeDevices();
        co_await listing;
    }
}

QCoro::Task<> DashboardScreen::_handleCountdownChanged(int seconds)
{
    context_->state.countdownTime = seconds;
    rebuild();
    co_await preferences_.setCountdownTime(seconds);
}

void DashboardScreen::_handleToolSelected(std::optional<QString> tool)
{
    // None means that no tool is picked.
    context_->state.selectedTool = std::move(tool);
    rebuild();
}

void DashboardScreen::_handleStrokeStyleChanged(int strokeWidth, QColor strokeColor)
{
    // The style chosen in the tool bar; the content area receives it from the state in rebuild().
    // _handleElementConfigSync is the way back, from the editor to the tool bar.
    context_->state.strokeWidth = strokeWidth;
    context_->state.strokeColor = strokeColor;
    rebuild();
}

void DashboardScreen::_handleUndo()
{
    // Empty until an editor has reported its undo and redo functions through
    // onUndoRedoStateChanged; a call before that does nothing.
    if (context_->state.undoCallback)
        context_->state.undoCallback();
}

void DashboardScreen::_handleRedo()
{
    if (context_->state.redoCallback)
        context_->state.redoCallback();
}

void DashboardScreen::_openSettings()
{
    // The popup is closed so that it does not stay over the settings page. An error in doing so is
    // only logged, as it is no reason to keep the settings from opening.
    if (closeEditingToolsPopup_) {
        try {
            closeEditingToolsPopup_();
        } catch (...) {
            qWarning().noquote() << QStringLiteral("Error hiding overlay: ") + currentErrorText();
        }
    }
    PageStack* pages = PageStack::of(this);
    if (!pages) {
        qWarning() << "DashboardScreen: no page stack to open the settings in";
        return;
    }
    // The stack takes ownership of the page, and each opening makes a new one.
    pages->push(std::make_unique<SettingsScreen>());
}

void DashboardScreen::_clearAllAnnotations()
{
    // Clears both places that hold editing: the state behind the tool bar, and then the drawings
    // in the editor, if there is one.
    context_->state.resetEditingState();
    rebuild();
    if (DashboardEditor* editor = contentArea_->editor())
        editor->clearAllAnnotations();
    qInfo() << "DashboardScreen: All annotations cleared";
}

// ---- editor callbacks ----

void DashboardScreen::onImageEdited(QByteArray image)
{
    // Kept beside capturedImage and not written over it, so the unedited screenshot stays
    // available.
    context_->state.editedImage = std::move(image);
    rebuild();
}

void DashboardScreen::onUndoRedoStateChanged(bool canUndo, bool canRedo, std::function<void()> undo,
                                             std::function<void()> redo)
{
    DashboardState& state = context_->state;
    state.canUndo = canUndo;
    state.canRedo = canRedo;
    // Stored together with the two flags, so that what the buttons show and what they do come from
    // the same report of the editor.
    state.undoCallback = std::move(undo);
    state.redoCallback = std::move(redo);
    rebuild();
}

void DashboardScreen::_handleElementConfigSync(std::optional<QString> tool, int strokeWidth, QColor strokeColor)
{
    DashboardState& state = context_->state;
    // The editor reports the tool and style here, so the tool bar shows the values the editor is
    // using.
    state.selectedTool = std::move(tool);
    state.strokeWidth = strokeWidth;
    state.strokeColor = strokeColor;
    rebuild();
}

// ---- look ----

bool DashboardScreen::event(QEvent* event)
{
    // Texts come from the scope above; a new parent may bring another one.
    if (event->type() == QEvent::ParentChange)
        rebuild();
    return QWidget::event(event);
}

void DashboardScreen::changeEvent(QEvent* event)
{
    // Translations are looked up while rebuilding, so a new language appears only after another
    // rebuild.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

void DashboardScreen::paintEvent(QPaintEvent*)
{
    // Read at each paint and not stored, so the next repaint uses whatever theme is then in force.
    const ThemeData theme = ThemeData::of(this);
    QPainter p(this);
    // Runs diagonally over the whole widget, so it is made again from the current size at each
    // paint.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, theme.windowBackground);
    gradient.setColorAt(1, theme.background);
    p.fillRect(rect(), gradient);
}

}  // namespace kestrum::app
