#pragma once

#include "channel/contracts/recording_status_contract.h"
#include "channel/contracts/screen_capture_contract.h"
#include "channel/method_channel.h"
#include "features/recording/models/display_info.h"
#include "features/recording/models/screen_info.h"
#include "features/recording/services/recording_type.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

namespace kestrum::app {

// The result of one of the host's interactive picks, read leniently.
using InteractiveSelection = contracts::screen_capture::InteractiveSelection;

// The UI module's client of the host's screen capture channel: displays,
// interactive picks, and starting and stopping recordings. It keeps whether
// a recording runs and which file it writes. Nothing here throws: every
// failure is logged and gives the operation's empty answer.
class ScreenCaptureService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannel = contracts::screen_capture::kChannel.data();
    // A display of the host's list stands in for an unlisted one when both
    // sides differ by less than this (in points).
    static constexpr double kFallbackSizeTolerance = 50;

    // The shared instance, created on first use (creating the shared FFmpegService).
    static ScreenCaptureService& instance();

    explicit ScreenCaptureService(channel::Messenger& messenger = channel::Messenger::instance(),
                                  QObject* parent = nullptr);

    // The host's displays; empty on any problem.
    QCoro::Task<QList<DisplayInfo>> getDisplays();

    QCoro::Task<std::optional<InteractiveSelection>> selectAreaInteractively();
    QCoro::Task<std::optional<InteractiveSelection>> selectWindowInteractively();
    QCoro::Task<std::optional<InteractiveSelection>> selectDisplayInteractively();

    // screen.id is a display identifier, or the window identifier for window recordings.
    QCoro::Task<bool> startRecording(ScreenInfo screen, CaptureType captureType, RecordingAudio audio = {});
    // The finished file, or none when nothing was recording or the host did not confirm.
    // A file the host could not write whole is handed back too, with its
    // problem kept for takeWriteProblem().
    QCoro::Task<std::optional<QString>> stopRecording();
    // Why the last start was refused for want of room, once.
    std::optional<QString> takeStartRefusal() { return std::exchange(startRefusal_, std::nullopt); }
    // What went wrong with the last stopped recording's file, once.
    std::optional<contracts::screen_capture::WriteProblem> takeWriteProblem()
    {
        return std::exchange(writeProblem_, std::nullopt);
    }

    // Has the host turn the unfinished (fragmented) recording at path into a
    // plain MP4 without re-encoding; the reason when it cannot, else none.
    QCoro::Task<std::optional<QString>> finishRecordingFile(QString path);

    // How the host's recording stands (its target, its sound, whether its
    // file can still be written); nothing recording on any problem.
    QCoro::Task<contracts::screen_capture::RecordingStatus> recordingStatus();

    bool isRecording() const { return isRecording_; }
    const std::optional<QString>& currentOutputPath() const { return currentOutputPath_; }
    int frameRate() const { return frameRate_; }
    // Why the last start failed otherwise, as the host put it; empty when it
    // gave no reason.
    const QString& startFailure() const { return startFailure_; }

private:
    QCoro::Task<std::optional<InteractiveSelection>> selectInteractively(QString name, QString what);
    // The start procedure; the fallback runs it once more for a stand-in display.
    QCoro::Task<bool> startWithScreen(ScreenInfo screen, QString outputPath, CaptureType captureType,
                                      RecordingAudio audio, bool mayFallBack);
    QCoro::Task<bool> requestPermissions();
    // A fresh output path in this process's temporary folder; throws ServiceError.
    QString newOutputPath();

    channel::MethodChannel channel_;
    bool isRecording_ = false;
    std::optional<QString> currentOutputPath_;
    int frameRate_ = 30;
    QString startFailure_;
    QString recordingFolder_;
    std::optional<QString> startRefusal_;
    std::optional<contracts::screen_capture::WriteProblem> writeProblem_;
};

}  // namespace kestrum::app
