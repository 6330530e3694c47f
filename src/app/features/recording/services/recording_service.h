#pragma once

#include "features/recording/services/recording_options.h"
#include "features/recording/services/recording_problem.h"
#include "features/recording/services/recording_problems.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace kestrum::app {

class FilePathService;
class ScreenCaptureService;
class ScreenService;

// Prepares, starts and stops one recording at a time through the host's
// screen capture, and hands back the finished file: the temporary one, or a
// copy in the recordings folder when automatic saving is on.
//
// idle -> initialised (options kept) -> recording -> idle (options kept).
// Start, stop and save throw ServiceError with texts meant for the user.
class RecordingService {
public:
    RecordingService(ScreenCaptureService& captureService, FilePathService& filePaths,
                     std::shared_ptr<ScreenService> screens);

    // Never throws; false when the options cannot be recorded.
    QCoro::Task<bool> initialize(RecordingOptions options);
    QCoro::Task<> startRecording();
    // The finished file (the copy when auto-saved), or none. A file kept with
    // a problem (cut short by a full disk, or not copied into the recordings
    // folder, when it is the temporary one) leaves that for takeStopProblem().
    QCoro::Task<std::optional<QString>> stopRecording();
    std::optional<RecordingProblem> takeStopProblem() { return std::exchange(stopProblem_, std::nullopt); }
    // An empty target means a fresh name in the recordings folder.
    QCoro::Task<QString> saveRecording(QString targetPath);

    // While recording: whether its target went (lost set), and whether its
    // file could no longer be written on (hasStoppedWriting()); either way it
    // has stopped by itself, and stopRecording() finishes it. Never throws.
    QCoro::Task<RecordingProblems> checkTarget();
    bool hasStoppedWriting() const { return stoppedWriting_; }
    // What the running (or last) recording lacks: the sound it was asked for
    // and does not have, known from the start on, and the lost target once
    // checkTarget() found it.
    const RecordingProblems& problems() const { return problems_; }

    bool isRecording() const { return isRecording_; }
    // Whole seconds since the start; 0 while idle.
    int recordingDuration() const;
    const std::optional<QString>& currentRecordingPath() const { return currentRecordingPath_; }
    const std::optional<RecordingOptions>& currentOptions() const { return currentOptions_; }

    // "kestrum_recording_2025_03_01_14_05_09_123456.mp4": the local time
    // down to the millisecond, then the microseconds unless they are 0.
    static QString recordingFileName(const QDateTime& localTime, int microsecondsInMillisecond);
    static QString recordingFileName();

private:
    // Throws ServiceError with the reason the options cannot be recorded.
    QCoro::Task<bool> prepare();
    struct AutoSaved {
        std::optional<QString> path;  // none when there is no file at all
        std::optional<RecordingProblem> problem;
    };
    // Copies the finished file at path into the recordings folder. Never
    // throws: a copy that fails hands back path itself, with why in problem
    // (which already holds what else went wrong).
    QCoro::Task<AutoSaved> autoSave(QString path, std::optional<RecordingProblem> problem);

    ScreenCaptureService& captureService_;
    FilePathService& filePaths_;
    std::shared_ptr<ScreenService> screens_;
    bool isRecording_ = false;
    std::optional<QDateTime> startTime_;
    std::optional<QString> currentRecordingPath_;
    std::optional<RecordingOptions> currentOptions_;
    std::optional<RecordingProblem> stopProblem_;
    RecordingProblems problems_;
    bool stoppedWriting_ = false;
};

}  // namespace kestrum::app
