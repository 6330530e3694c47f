#pragma once

#include "features/recording/services/recording_service.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

namespace kestrum::app {

// Runs the recording service and, while it records, a one-second tick that
// tells how long the recording has been going (elapsedSeconds). Between the
// ticks it asks the host how the recording stands: once it has stopped by
// itself (its target went, or its file could not be written on) the tick
// stops and stoppedByItself tells, for the owner to run the stop that
// finishes the file.
class RecordingController : public QObject {
    Q_OBJECT
public:
    // How often the recording is checked: a lost target or a full disk ends
    // it about this soon.
    static constexpr std::chrono::milliseconds kCheckInterval{250};

    explicit RecordingController(std::unique_ptr<RecordingService> service, QObject* parent = nullptr);
    ~RecordingController() override;

    QCoro::Task<bool> initialize(RecordingOptions options);
    // Throws what the service throws; the tick starts only after a start.
    QCoro::Task<> startRecording();
    QCoro::Task<std::optional<QString>> stopRecording();

    RecordingService& service() { return *service_; }
    bool isTicking() const { return timer_ != nullptr; }

signals:
    void elapsedSeconds(int seconds);
    void stoppedByItself();

private:
    QCoro::Task<> checkRecording();

    std::unique_ptr<RecordingService> service_;
    std::unique_ptr<QTimer> timer_;
    int shownSeconds_ = 0;
    bool checking_ = false;
};

}  // namespace kestrum::app
