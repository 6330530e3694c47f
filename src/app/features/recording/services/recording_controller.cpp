#include "features/recording/services/recording_controller.h"

#include "core/services/detached_task.h"

#include <QPointer>

#include <chrono>

namespace kestrum::app {

using namespace std::chrono_literals;

namespace {
// How soon the window hears that the host stopped a recording by itself.
constexpr auto kWatchInterval = 200ms;
}  // namespace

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
    if (!self)
        co_return;
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(1s);
    connect(timer_.get(), &QTimer::timeout, this, [this] {
        if (service_->isRecording())
            emit elapsedSeconds(service_->recordingDuration());
    });
    timer_->start();
    watch_ = std::make_unique<QTimer>();
    watch_->setInterval(kWatchInterval);
    connect(watch_.get(), &QTimer::timeout, this, [this] {
        if (!checking_)
            runDetached(checkStoppedByItself(), QStringLiteral("RecordingController: Watching the recording failed"));
    });
    watch_->start();
}

QCoro::Task<> RecordingController::checkStoppedByItself()
{
    QPointer<RecordingController> self(this);
    checking_ = true;
    RecordingService& service = *service_;
    auto asking = service.hasStoppedByItself();
    const bool stopped = co_await asking;
    if (!self)
        co_return;
    checking_ = false;
    if (!stopped || !watch_)
        co_return;
    qInfo("The recording stopped by itself");
    timer_.reset();
    watch_.reset();
    emit stoppedByItself();
}

QCoro::Task<std::optional<QString>> RecordingController::stopRecording()
{
    timer_.reset();
    watch_.reset();
    RecordingService& service = *service_;
    auto stopping = service.stopRecording();
    const std::optional<QString> path = co_await stopping;
    co_return path;
}

}  // namespace kestrum::app
