/*
 * Starts and stops the recording service and polls it from a timer in between. Each check awaits
 * the service's view of the target, then either announces that the recording ended by itself or
 * passes on the elapsed seconds. The timer's existence marks a recording as being watched, so
 * removing it also silences a check still waiting.
 */
#include "features/recording/services/recording_controller.h"

#include "core/services/detached_task.h"

#include <QPointer>

namespace kestrum::app {

RecordingController::RecordingController(std::unique_ptr<RecordingService> service, QObject* parent)
    : QObject(parent), service_(std::move(service))
{
}

RecordingController::~RecordingController() = default;

QCoro::Task<bool> RecordingController::initialize(RecordingOptions options)
{
    RecordingService& service = *service_;
    auto initializing = service.initialize(std::move(options));
    const bool ready = co_await initializing;
    co_return ready;
}

QCoro::Task<> RecordingController::startRecording()
{
    QPointer<RecordingController> self(this);
    RecordingService& service = *service_;
    auto starting = service.startRecording();
    co_await starting;
    // The controller may be destroyed during the wait, so no member is touched before this test.
    if (!self)
        co_return;
    shownSeconds_ = 0;
    checking_ = false;
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(kCheckInterval);
    connect(timer_.get(), &QTimer::timeout, this, [this] {
        // A check that takes longer than the interval makes later ticks pass, so checks do not
        // pile up.
        if (!checking_)
            runDetached(checkRecording(), QStringLiteral("RecordingController: Checking the recording failed"));
    });
    timer_->start();
}

QCoro::Task<> RecordingController::checkRecording()
{
    QPointer<RecordingController> self(this);
    checking_ = true;
    RecordingService& service = *service_;
    auto checking = service.checkTarget();
    const RecordingProblems problems = co_await checking;
    if (!self)
        co_return;
    checking_ = false;
    // A stop meanwhile took the tick away: nothing more to tell.
    if (!timer_ || !service_->isRecording())
        co_return;
    if (problems.lost || service_->hasStoppedWriting()) {
        qInfo("The recording stopped by itself");
        // Removed before the signal, so that no later check reports the same end again.
        timer_.reset();
        emit stoppedByItself();
        co_return;
    }
    const int seconds = service_->recordingDuration();
    // Several checks fall within one second; only a changed whole number is sent, so the initial 0
    // is not.
    if (seconds != shownSeconds_) {
        shownSeconds_ = seconds;
        emit elapsedSeconds(seconds);
    }
}

QCoro::Task<std::optional<QString>> RecordingController::stopRecording()
{
    // Goes before the wait, so a pending check finds no timer and emits nothing while the service
    // stops.
    timer_.reset();
    RecordingService& service = *service_;
    auto stopping = service.stopRecording();
    const std::optional<QString> path = co_await stopping;
    co_return path;
}

}  // namespace kestrum::app
