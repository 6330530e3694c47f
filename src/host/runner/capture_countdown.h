#pragma once

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace kestrum::host {

// The wait of a screenshot's --delay: counts down by the second (telling
// each second left), and can be cancelled (kestrum stop) while it runs.
class CaptureCountdown : public QObject {
    Q_OBJECT
public:
    explicit CaptureCountdown(QObject* parent = nullptr);

    // True when the time ran out, false when cancel() ended it first.
    // tick hears each second left, from `seconds` down to 1, and 0 at the end.
    QCoro::Task<bool> run(int seconds, const std::function<void(int)>& tick);
    // Ends a running countdown; false when none runs.
    bool cancel();
    bool running() const { return running_; }

signals:
    void ended(bool elapsed);

private:
    QTimer timer_;
    QDeadlineTimer end_;
    int left_ = 0;
    bool running_ = false;
    std::function<void(int)> tick_;
};

}  // namespace kestrum::host
