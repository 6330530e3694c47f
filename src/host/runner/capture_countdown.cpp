#include "host/runner/capture_countdown.h"

#include <QCoroSignal>
#include <QPointer>

namespace kestrum::host {

CaptureCountdown::CaptureCountdown(QObject* parent) : QObject(parent)
{
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] {
        --left_;
        if (tick_)
            tick_(left_);
        if (left_ > 0)
            return;
        timer_.stop();
        running_ = false;
        emit ended(true);
    });
}

QCoro::Task<bool> CaptureCountdown::run(int seconds, const std::function<void(int)>& tick)
{
    if (running_ || seconds <= 0)
        co_return !running_;
    QPointer<CaptureCountdown> self(this);
    left_ = seconds;
    tick_ = tick;
    running_ = true;
    if (tick_)
        tick_(left_);
    timer_.start();
    const std::optional<bool> elapsed = co_await qCoro(this, &CaptureCountdown::ended, std::chrono::milliseconds{-1});
    if (self)
        self->tick_ = nullptr;
    co_return elapsed.value_or(false);
}

bool CaptureCountdown::cancel()
{
    if (!running_)
        return false;
    timer_.stop();
    running_ = false;
    if (tick_)
        tick_(0);
    emit ended(false);
    return true;
}

}  // namespace kestrum::host
