/*
 * Forwards initialize, start and stop to the RecordingService it owns, and emits the recorded
 * duration about once a second in between. The timer exists from the end of a successful start
 * until the next stop.
 */
#include "features/recording/services/recording_controller.h"

#include <QPointer>

#include <chrono>

namespace kestrum::app {

using namespace std::chrono_literals;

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
    // The controller may have been destroyed during the wait, and the lines below use its members.
    if (!self)
        co_return;
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(1s);
    connect(timer_.get(), &QTimer::timeout, this, [this] {
        // Ticks that arrive while the service is not recording emit nothing, though the timer
        // keeps running.
        if (service_->isRecording())
            emit elapsedSeconds(service_->recordingDuration());
    });
    timer_->start();
}

QCoro::Task<std::optional<QString>> RecordingController::stopRecording()
{
    // Dropped before the wait, so no elapsed time is emitted while the service is stopping.
    timer_.reset();
    RecordingService& service = *service_;
    auto stopping = service.stopRecording();
    const std::optional<QString> path = co_await stopping;
    co_return path;
}

}  // namespace kestrum::app
