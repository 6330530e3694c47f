#pragma once

#include "features/dashboard/dashboard_handlers.h"
#include "features/recording/models/screen_info.h"
#include "features/recording/services/recording_type.h"

#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace kestrum::app {

class RecordingController;
class ScreenService;

// The dashboard's recordings: the pick that the recording mode asks for on the
// host's overlays, the options from the dashboard's toggles, the countdown
// and the start; the stop hands back the finished file.
class DashboardRecordingHandler final : public DashboardRecordingActions {
public:
    DashboardRecordingHandler(DashboardState& state, std::unique_ptr<RecordingController> controller,
                              std::shared_ptr<ScreenService> screens);
    ~DashboardRecordingHandler() override;

    // context is the dashboard: the notices go there, and the flow ends
    // quietly (failed) once it is gone.
    QCoro::Task<RecordingStart> handleRecordingAction(QWidget* context) override;
    QCoro::Task<std::optional<QString>> stopRecording() override;
    bool cancelCountdown() override;
    bool isCountingDown() const override { return countingDown_ && !countdownCancelled_; }
    void setElapsedListener(std::function<void(int seconds)> listener) override;
    void setStoppedByItselfListener(std::function<void()> listener) override;
    std::optional<RecordingProblem> takeStopProblem() override;
    RecordingProblems problems() const override;

    RecordingController& controller() { return *controller_; }

    // "fullscreen", "window", "area", "camera"; anything else records the full screen.
    static RecordingType recordingTypeFor(const QString& mode);
    // The window pick as a screen: missing values take stand-ins (an empty
    // size counts as missing).
    static ScreenInfo windowScreen(const QVariantMap& window);
    static ScreenInfo areaScreen(const QVariantMap& area);

private:
    QCoro::Task<std::optional<ScreenInfo>> _selectFullscreenRecording();
    QCoro::Task<std::optional<ScreenInfo>> _selectWindowRecording();
    QCoro::Task<std::optional<ScreenInfo>> _selectAreaRecording();

    DashboardState& state_;
    std::unique_ptr<RecordingController> controller_;
    std::shared_ptr<ScreenService> screens_;
    bool countingDown_ = false;
    bool countdownCancelled_ = false;
};

}  // namespace kestrum::app
