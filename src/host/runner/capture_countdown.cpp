/*
 * Counts seconds down on a single-shot timer that is armed again against a fixed deadline, so late
 * ticks do not add up. run() suspends until ended is emitted, with true at the deadline or false
 * from cancel().
 */
#include "host/runner/capture_countdown.h"

#include <QCoroSignal>
#include <QPointer>

namespace kestrum::host {

CaptureCountdown::CaptureCountdown(QObject* parent) : QObject(parent)
{
    // The delay is a promise of at least that long: a coarse timer may fire
    // a little early, so each tick goes by the clock.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        const qint64 remaining = end_.remainingTime();
        if (remaining > 0) {
            // Rounds up, so 2001 to 3000 ms left both count as 3 seconds.
            const int secondsLeft = int((remaining + 999) / 1000);
            if (secondsLeft != left_) {
                left_ = secondsLeft;
                if (tick_)
                    tick_(left_);
            }
            // Waits for the next whole second: with 2990 ms left, 2990 - 2 * 1000 gives 990 ms.
            timer_.start(int(remaining - (secondsLeft - 1) * 1000));
            return;
        }
        left_ = 0;
        if (tick_)
            tick_(0);
        running_ = false;
        emit ended(true);
    });
}

QCoro::Task<bool> CaptureCountdown::run(int seconds, const std::function<void(int)>& tick)
{
    // An idle countdown of zero or fewer seconds gives true at once; a run during another gives
    // false.
    if (running_ || seconds <= 0)
        co_return !running_;
    QPointer<CaptureCountdown> self(this);
    left_ = seconds;
    tick_ = tick;
    running_ = true;
    end_ = QDeadlineTimer(std::chrono::seconds(seconds), Qt::PreciseTimer);
    if (tick_)
        tick_(left_);
    timer_.start(1000);
    const std::optional<bool> elapsed = co_await qCoro(this, &CaptureCountdown::ended, std::chrono::milliseconds{-1});
    // This object may have been destroyed during the wait.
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
