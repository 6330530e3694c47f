/*
 * Takes a recording from the user's pick to the finished file. handleRecordingAction drives it:
 * the mode chooses an overlay, the pick becomes a ScreenInfo, the toggles become options, the
 * controller is initialized, and the countdown runs before the start. The countdown shares two
 * flags with cancelCountdown, which can be called while the coroutine waits between two ticks. A
 * wait gives the rest of the application time to change things, so the flow checks the widget and
 * the running recording again afterwards. Stopping, listeners and problems are passed on to the
 * controller.
 */
#include "features/dashboard/handlers/dashboard_recording_handler.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/services/service_error.h"
#include "features/dashboard/dashboard_state.h"
#include "features/dashboard/notices/notice_bar.h"
#include "features/recording/services/recording_controller.h"
#include "features/recording/services/recording_options.h"
#include "features/recording/services/screen_service.h"

#include <QCoroTimer>
#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace kestrum::app {

using namespace std::chrono_literals;

namespace {

// Up to 15 significant digits: with the default of 6, 1234567 would be logged as 1.23457e+06.
QString number(double value) { return QString::number(value, 'g', 15); }

// A value of the pick, or the stand-in when it is missing.
double realOr(const QVariantMap& map, const char* key, double standIn, bool emptyIsMissing = false)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    bool ok = false;
    const double real = value.isNull() ? 0 : value.toDouble(&ok);
    if (!ok || (emptyIsMissing && real <= 0))
        return standIn;
    return real;
}

int64_t idOr0(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    bool ok = false;
    // Read as an integer, not through realOr: a double holds whole numbers exactly only up to
    // 2^53, and a larger id would come out changed.
    const qlonglong id = value.isNull() ? 0 : value.toLongLong(&ok);
    return ok ? id : 0;
}

// The countdown's second is a second: a coarse timer may fire early.
QCoro::Task<> waitPrecisely(std::chrono::milliseconds duration)
{
    // The timer lives in the coroutine's frame, so it survives the wait. Qt lets a coarse timer be
    // off by about 5%, which for this second would be some 50 ms.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.setInterval(duration);
    timer.start();
    co_await timer;
}

void showNotice(QWidget* context, Notice notice)
{
    // No enclosing window with a notice bar, or no context at all, leaves the text in the log
    // instead of losing it.
    if (NoticeBar* bar = NoticeBar::of(context))
        bar->showNotice(std::move(notice));
    else
        qInfo().noquote() << "DashboardRecordingHandler: notice without a notice bar:" << notice.text;
}

}  // namespace

DashboardRecordingHandler::DashboardRecordingHandler(DashboardState& state,
                                                     std::unique_ptr<RecordingController> controller,
                                                     std::shared_ptr<ScreenService> screens)
    : state_(state), controller_(std::move(controller)), screens_(std::move(screens))
{
}

// Defined here because the header only forward-declares RecordingController, and unique_ptr needs
// the complete type to delete it.
DashboardRecordingHandler::~DashboardRecordingHandler() = default;

RecordingType DashboardRecordingHandler::recordingTypeFor(const QString& mode)
{
    if (mode == QLatin1String("window"))
        return RecordingType::window;
    if (mode == QLatin1String("area"))
        return RecordingType::area;
    if (mode == QLatin1String("camera"))
        return RecordingType::camera;
    return RecordingType::fullscreen;
}

// For example, windowId 42 with an empty name, a width of 0, a height of 700 and no position gives
// id 42, "Selected Window", 1920x700 at (0, 0).
ScreenInfo DashboardRecordingHandler::windowScreen(const QVariantMap& window)
{
    ScreenInfo screen;
    screen.id = idOr0(window, "windowId");
    const QString name = window.value(QStringLiteral("name")).toString();
    screen.name = name.isEmpty() ? QStringLiteral("Selected Window") : name;
    screen.width = realOr(window, "width", 1920, true);
    screen.height = realOr(window, "height", 1080, true);
    screen.x = realOr(window, "x", 0);
    screen.y = realOr(window, "y", 0);
    return screen;
}

ScreenInfo DashboardRecordingHandler::areaScreen(const QVariantMap& area)
{
    ScreenInfo screen;
    // The same field holds the display's id here and the window's id in windowScreen, so an id
    // means something only together with the recording type.
    screen.id = idOr0(area, "displayId");
    screen.name = QStringLiteral("Area Recording");
    screen.width = realOr(area, "width", 800, true);
    screen.height = realOr(area, "height", 600, true);
    screen.x = realOr(area, "x", 0);
    screen.y = realOr(area, "y", 0);
    return screen;
}

QCoro::Task<std::optional<ScreenInfo>> DashboardRecordingHandler::_selectFullscreenRecording()
{
    // The local copy keeps the service alive until the pick is answered, even if the handler lets
    // go of its own.
    const std::shared_ptr<ScreenService> screens = screens_;
    auto pick = screens->selectScreenInteractively();
    const std::optional<ScreenInfo> screen = co_await pick;
    co_return screen;
}

QCoro::Task<std::optional<ScreenInfo>> DashboardRecordingHandler::_selectWindowRecording()
{
    const std::shared_ptr<ScreenService> screens = screens_;
    auto pick = screens->selectWindowInteractively();
    const std::optional<QVariantMap> window = co_await pick;
    // A cancelled overlay travels up as none, which handleRecordingAction turns into
    // RecordingStart::cancelled.
    if (!window)
        co_return std::nullopt;
    co_return windowScreen(*window);
}

QCoro::Task<std::optional<ScreenInfo>> DashboardRecordingHandler::_selectAreaRecording()
{
    const std::shared_ptr<ScreenService> screens = screens_;
    auto pick = screens->selectAreaInteractively();
    const std::optional<QVariantMap> area = co_await pick;
    if (!area)
        co_return std::nullopt;
    co_return areaScreen(*area);
}

QCoro::Task<RecordingStart> DashboardRecordingHandler::handleRecordingAction(QWidget* context)
{
    // The widget can be destroyed during a wait; the pointer then turns null, and it is tested
    // before a notice is shown.
    const QPointer<QWidget> dashboard(context);
    DashboardState& state = state_;
    RecordingController& controller = *controller_;

    // A second start would replace the running recording's options and lose
    // track of its file; it is refused before and after the pick.
    const auto ensureIdle = [&controller] {
        // Thrown inside a coroutine, the error is kept in the task and reaches the caller when it
        // awaits the result.
        if (controller.service().isRecording())
            throw ServiceError(QStringLiteral("Recording already in progress"));
    };
    ensureIdle();

    // 1-3. What to record.
    const RecordingType type = recordingTypeFor(state.recordingMode);
    std::optional<ScreenInfo> screen;
    // A camera recording has no pick: screen stays empty and goes into the options that way.
    if (type != RecordingType::camera) {
        auto pick = type == RecordingType::window ? _selectWindowRecording()
                  : type == RecordingType::area   ? _selectAreaRecording()
                                                  : _selectFullscreenRecording();
        screen = co_await pick;
        if (!screen)
            co_return RecordingStart::cancelled;
        qInfo().noquote() << QStringLiteral("Selected for recording: ") + screen->toString();
        qInfo().noquote() << QStringLiteral("Selection details - ID: %1, Position: (%2, %3), Size: %4x%5")
                                 .arg(QString::number(screen->id), number(screen->x), number(screen->y),
                                      number(screen->width), number(screen->height));
    }

    ensureIdle();

    // 4-5. The options, as the toggles stand now.
    RecordingOptions options;
    options.type = type;
    options.recordCamera = state.recordCamera;
    // A device remembered in the state is passed on only while its toggle is on, so a camera
    // selected earlier is left out when recordCamera is false. System audio and microphone follow
    // the same rule.
    options.cameraDevice = state.recordCamera ? state.selectedCamera : std::nullopt;
    options.recordSystemAudio = state.recordSystemAudio;
    options.systemAudioDevice = state.recordSystemAudio ? state.selectedSystemAudioDevice : std::nullopt;
    options.recordMicrophone = state.recordMicAudio;
    options.microphoneDevice = state.recordMicAudio ? state.selectedMicrophone : std::nullopt;
    options.selectedScreen = screen;
    auto initializing = controller.initialize(options);
    const bool ready = co_await initializing;
    if (!ready) {
        if (dashboard)
            showNotice(dashboard, Notice{Localization::of(dashboard).translate(l10n::failedToInitializeRecording),
                                         NoticeKind::failure});
        co_return RecordingStart::failed;
    }

    // 6. The countdown, one notice a second, each with its Cancel; Escape,
    // the stop hotkey and `kestrum stop` cancel it too (cancelCountdown).
    countingDown_ = true;
    // A cancel left over from the previous countdown would end this one before its first notice.
    countdownCancelled_ = false;
    // A countdownTime of 3 shows 3, 2 and 1 and starts after about three seconds; 0 or less skips
    // the loop and starts at once. The flag is read between waits, so a cancel takes effect when
    // the current second is over.
    for (int n = state.countdownTime; n > 0 && !countdownCancelled_; --n) {
        // countingDown_ must be cleared on this way out too, or isCountingDown would go on
        // reporting a countdown that has ended.
        if (!dashboard) {
            countingDown_ = false;
            co_return RecordingStart::failed;
        }
        const Localization& texts = Localization::of(dashboard);
        // The notice lasts as long as the wait below. The bar queues its notices, so at the
        // standard four seconds a count of 3 would take twelve seconds to show and lag behind the
        // real countdown.
        Notice notice{texts.translate(l10n::startingIn) + QLatin1Char(' ') + QString::number(n) + QStringLiteral("..."),
                      NoticeKind::info, 1s};
        // The button only sets the flag; the loop notices it and does the tidying up. The handler
        // must outlive the notice, which holds this.
        notice.action = NoticeAction{texts.translate(l10n::cancel), [this] { cancelCountdown(); }};
        showNotice(dashboard, std::move(notice));
        co_await waitPrecisely(1s);
    }
    // From here on cancelCountdown returns false, so it cannot report success for a recording that
    // is already starting.
    countingDown_ = false;
    // The loop tests the widget only before each notice, so the last second needs its own test.
    if (!dashboard)
        co_return RecordingStart::failed;
    if (countdownCancelled_) {
        qInfo("Recording countdown cancelled");
        // Clears the countdown notice still on show, along with whatever else is waiting in the
        // bar.
        if (NoticeBar* bar = NoticeBar::of(dashboard))
            bar->removeAll();
        co_return RecordingStart::countdownCancelled;
    }

    // 7. The start; its failure is the caller's to show.
    auto starting = controller.startRecording();
    co_await starting;
    co_return RecordingStart::started;
}

bool DashboardRecordingHandler::cancelCountdown()
{
    // Only the call that really cancels gets true. A second call during the same second, or one
    // outside the countdown, gets false, so the caller can tell whether the countdown took the
    // request.
    if (!countingDown_ || countdownCancelled_)
        return false;
    countdownCancelled_ = true;
    return true;
}

QCoro::Task<std::optional<QString>> DashboardRecordingHandler::stopRecording()
{
    RecordingController& controller = *controller_;
    auto stopping = controller.stopRecording();
    const std::optional<QString> path = co_await stopping;
    co_return path;
}

void DashboardRecordingHandler::setElapsedListener(std::function<void(int seconds)> listener)
{
    // With no receiver or slot named, this drops every connection to the signal, so a new listener
    // replaces the old one. An empty listener just removes it.
    QObject::disconnect(controller_.get(), &RecordingController::elapsedSeconds, nullptr, nullptr);
    if (listener)
        QObject::connect(controller_.get(), &RecordingController::elapsedSeconds, controller_.get(),
                         std::move(listener));
}

void DashboardRecordingHandler::setStoppedByItselfListener(std::function<void()> listener)
{
    QObject::disconnect(controller_.get(), &RecordingController::stoppedByItself, nullptr, nullptr);
    // The controller is both sender and context, so the connection ends with it and not with the
    // objects the listener captures; whoever set the listener must clear it before those go.
    if (listener)
        QObject::connect(controller_.get(), &RecordingController::stoppedByItself, controller_.get(),
                         std::move(listener));
}

std::optional<RecordingProblem> DashboardRecordingHandler::takeStopProblem()
{
    return controller_->service().takeStopProblem();
}

RecordingProblems DashboardRecordingHandler::problems() const
{
    return controller_->service().problems();
}

}  // namespace kestrum::app
