/*
 * Takes a recording from its options to a finished file by driving the capture service and the
 * file path service in turn. initialize() stores and completes the options, startRecording() hands
 * them to the host, checkTarget() asks the host how the recording stands, and stopRecording() ends
 * it and may pass the file to autoSave(), which copies it through saveRecording(). They share
 * member state: the options survive a stop, currentRecordingPath_ is the source of a save, and
 * isRecording_ decides whether a start or a stop is accepted.
 */
#include "features/recording/services/recording_service.h"

#include "core/services/detached_task.h"
#include "core/services/file_path_service.h"
#include "core/services/service_error.h"
#include "features/recording/services/background_task.h"
#include "features/recording/services/recording_file_copy.h"
#include "features/recording/services/screen_capture_service.h"
#include "features/recording/services/screen_service.h"
#include "features/recording/services/temporary_recordings.h"

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <memory>

namespace kestrum::app {

namespace {

// Up to 15 significant digits without trailing zeros, so 1920.0 is logged as 1920 and 0.5 as 0.5.
QString number(double value) { return QString::number(value, 'g', 15); }

void log(const QString& line) { qInfo().noquote() << line; }
void warn(const QString& line) { qWarning().noquote() << line; }

// Why a chosen folder could not take the recording, in the words the user reads.
QString unusableFolderReason(platform::FileFailure failure)
{
    // Only a missing folder and a full disk have words of their own; other failures share the last
    // text.
    switch (failure) {
    case platform::FileFailure::noFolder: return QStringLiteral("the folder is missing");
    case platform::FileFailure::noSpace: return QStringLiteral("its disk is full");
    default: return QStringLiteral("the folder is not writable");
    }
}

}  // namespace

QString recordingTypeText(RecordingType type)
{
    switch (type) {
    case RecordingType::fullscreen: return QStringLiteral("RecordingType.fullscreen");
    case RecordingType::window: return QStringLiteral("RecordingType.window");
    case RecordingType::area: return QStringLiteral("RecordingType.area");
    case RecordingType::camera: return QStringLiteral("RecordingType.camera");
    }
    // Reached only with a value outside the enumerators, as each case returns.
    return {};
}

// The capture and file path services are held by reference and must outlive this object; the
// screen service is shared.
RecordingService::RecordingService(ScreenCaptureService& captureService, FilePathService& filePaths,
                                   std::shared_ptr<ScreenService> screens)
    : captureService_(captureService), filePaths_(filePaths), screens_(std::move(screens))
{
}

// With 123 ms in localTime, 456 makes the stamp end in 123456 and 7 makes it end in 123007,
// because the microseconds are padded to three digits. With 0 it ends in 123. The argument must
// therefore lie between 0 and 999.
QString RecordingService::recordingFileName(const QDateTime& localTime, int microsecondsInMillisecond)
{
    QString stamp = localTime.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss_zzz"));
    if (microsecondsInMillisecond != 0)
        stamp += QStringLiteral("%1").arg(microsecondsInMillisecond, 3, 10, QLatin1Char('0'));
    return QStringLiteral("kestrum_recording_") + stamp + QStringLiteral(".mp4");
}

// Both parts come from a single clock reading, so they belong to the same moment: a count ending
// in 123456 microseconds splits into milliseconds ending in 123 and a remainder of 456.
QString RecordingService::recordingFileName()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    return recordingFileName(QDateTime::fromMSecsSinceEpoch(micros / 1000), static_cast<int>(micros % 1000));
}

int RecordingService::recordingDuration() const
{
    if (!startTime_)
        return 0;
    // The division drops the fraction, so 2999 ms count as 2 seconds.
    return static_cast<int>(startTime_->msecsTo(QDateTime::currentDateTime()) / 1000);
}

// ---- initialising ----

QCoro::Task<bool> RecordingService::initialize(RecordingOptions options)
{
    // Stored first because prepare() reads the options from the member and may fill in the screen
    // there. They stay stored when the answer is false; startRecording() makes its own checks.
    currentOptions_ = options;
    bool ready = false;
    try {
        auto preparing = prepare();
        ready = co_await preparing;
    } catch (...) {
        warn(QStringLiteral("Failed to initialize recording: ") + currentErrorText());
        ready = false;
    }
    co_return ready;
}

QCoro::Task<bool> RecordingService::prepare()
{
    // A snapshot of what the caller asked for; a primary screen found below goes into
    // currentOptions_, not into this copy.
    const RecordingOptions given = *currentOptions_;
    if (given.type == RecordingType::area && !given.selectedScreen)
        throw ServiceError(QStringLiteral("Selected screen is required for ") + recordingTypeText(given.type)
                           + QStringLiteral(" recording"));
    if (given.type == RecordingType::camera && (!given.recordCamera || !given.cameraDevice))
        throw ServiceError(QStringLiteral("Camera device is required for camera recording"));

    // Forgets the previous recording, so saveRecording() refuses until a new start has succeeded.
    // Options rejected by the two checks above leave the earlier path in place.
    currentRecordingPath_.reset();
    if (given.type == RecordingType::fullscreen && !given.selectedScreen) {
        std::optional<ScreenInfo> primary;
        try {
            // This local pointer keeps the screen service alive while the answer is awaited.
            const std::shared_ptr<ScreenService> screens = screens_;
            auto asking = screens->getPrimaryScreen();
            primary = co_await asking;
        } catch (...) {
            warn(QStringLiteral("Failed to get primary screen: ") + currentErrorText());
            primary.reset();
        }
        // A failed query and an answer without a screen end the same way, with this text.
        if (!primary)
            throw ServiceError(QStringLiteral("No screen available for recording"));
        currentOptions_->selectedScreen = primary;
    }
    // Read again rather than taken from given, since the primary screen may have been added
    // meanwhile.
    const RecordingOptions options = *currentOptions_;
    if (options.recordSystemAudio && options.systemAudioDevice)
        log(QStringLiteral("Initializing system audio recording from: ") + options.systemAudioDevice->label);
    if (options.recordMicrophone && options.microphoneDevice)
        log(QStringLiteral("Initializing microphone recording from: ") + options.microphoneDevice->label);
    // Only a warning: the recording goes ahead, and startRecording() then counts the microphone as
    // missing.
    if (options.recordMicrophone && !options.microphoneDevice)
        warn(QStringLiteral("No microphone found: the recording has no microphone sound"));

    const std::optional<ScreenInfo>& screen = options.selectedScreen;
    switch (options.type) {
    case RecordingType::fullscreen:
        if (!screen)
            co_return false;
        log(QStringLiteral("Initializing fullscreen recording for screen: ") + screen->name);
        break;
    case RecordingType::window:
        // No target is demanded here for a window; startRecording() throws if selectedScreen is
        // still empty.
        log(QStringLiteral("Initializing window recording"));
        break;
    case RecordingType::area:
        if (!screen)
            co_return false;
        log(QStringLiteral("Initializing area recording for region: %1x%2 at (%3, %4)")
                .arg(number(screen->width), number(screen->height), number(screen->x), number(screen->y)));
        break;
    case RecordingType::camera:
        log(QStringLiteral("Camera-only recording not yet implemented"));
        // Camera options that passed the check at the top end here with false, so initialize()
        // gives the same answer as for an exception.
        co_return false;
    }
    if (options.recordCamera && options.cameraDevice)
        log(QStringLiteral("Initializing camera overlay from: ") + options.cameraDevice->label);
    co_return true;
}

// ---- starting and stopping ----

QCoro::Task<> RecordingService::startRecording()
{
    // These two checks stand outside the try block, so their texts reach the user without the
    // "Failed to start recording" prefix.
    if (isRecording_)
        throw ServiceError(QStringLiteral("Recording already in progress"));
    if (!currentOptions_)
        throw ServiceError(QStringLiteral("Recording not initialized"));
    const RecordingOptions options = *currentOptions_;
    ScreenCaptureService& capture = captureService_;
    // Cleared before the attempt, so that problems() and hasStoppedWriting() no longer speak of
    // the previous recording even if this start fails.
    problems_ = {};
    stoppedWriting_ = false;
    QString failure;
    try {
        // The switch settles the host's capture type and two texts: missing for an absent target,
        // refused for a start the host turned down. Full screen is the preset, so its case sets
        // only the texts.
        CaptureType captureType = CaptureType::fullScreen;
        QString missing;
        QString refused;
        switch (options.type) {
        case RecordingType::fullscreen:
            missing = QStringLiteral("No screen selected for fullscreen recording");
            refused = QStringLiteral("Failed to start screen capture");
            break;
        case RecordingType::window:
            captureType = CaptureType::window;
            missing = QStringLiteral("No window selected for window recording");
            refused = QStringLiteral("Failed to start window capture");
            break;
        case RecordingType::area:
            captureType = CaptureType::region;
            missing = QStringLiteral("No area selected for area recording");
            refused = QStringLiteral("Failed to start area capture");
            break;
        case RecordingType::camera:
            throw ServiceError(QStringLiteral("Camera-only recording not implemented yet"));
        }
        // Windows and areas also travel in selectedScreen, so one check serves the three remaining
        // types.
        if (!options.selectedScreen)
            throw ServiceError(missing);
        RecordingAudio audio;
        audio.systemAudio = options.recordSystemAudio;
        // Left empty when no microphone is wanted or none was found, which asks the host for none.
        if (options.recordMicrophone && options.microphoneDevice)
            audio.microphoneDevice = options.microphoneDevice->id;
        const ScreenInfo screen = *options.selectedScreen;
        auto starting = capture.startRecording(screen, captureType, audio);
        const bool started = co_await starting;
        if (!started) {
            // A refusal replaces the general text, while any other reason is added to it. A
            // refusal "R" becomes "Failed to start recording: R"; a failure "R" of a full screen
            // becomes "Failed to start recording: Failed to start screen capture: R".
            if (std::optional<QString> refusal = capture.takeStartRefusal())
                throw ServiceError(*refusal);
            const QString reason = capture.startFailure();
            throw ServiceError(reason.isEmpty() ? refused : refused + QStringLiteral(": ") + reason);
        }
        // Read only after a successful start; saveRecording() later copies from this path.
        currentRecordingPath_ = capture.currentOutputPath();
    } catch (...) {
        failure = currentErrorText();
    }
    // A null string means the try block ran through, so an empty but non-null error text still
    // counts as a failure.
    if (!failure.isNull()) {
        warn(QStringLiteral("Failed to start recording: ") + failure);
        throw ServiceError(QStringLiteral("Failed to start recording: ") + failure);
    }
    // Set only now that the host has accepted the start. The time is taken before the status query
    // below, so the wait for that answer counts towards the duration.
    isRecording_ = true;
    startTime_ = QDateTime::currentDateTime();
    log(QStringLiteral("Started recording to: ") + currentRecordingPath_.value_or(QString()));
    // The sound the host could not open, and a microphone asked for while
    // none was listed.
    auto asking = capture.recordingStatus();
    const contracts::screen_capture::RecordingStatus status = co_await asking;
    // Sound that was not asked for is not counted as missing, whatever the host reports.
    problems_.missingSystemSound = options.recordSystemAudio && status.missingSystemSound;
    problems_.missingMicrophone =
        options.recordMicrophone && (!options.microphoneDevice || status.missingMicrophone);
    if (problems_.missingSystemSound)
        warn(QStringLiteral("Recording without the system sound"));
    if (problems_.missingMicrophone)
        warn(QStringLiteral("Recording without a microphone"));
}

// Each call asks the host once and merges the answer into the members. The first loss seen is kept
// and logged once, however often this is called. While idle it returns an empty result without
// asking, although problems() still holds what the last recording lacked.
QCoro::Task<RecordingProblems> RecordingService::checkTarget()
{
    if (!isRecording_)
        co_return RecordingProblems{};
    ScreenCaptureService& capture = captureService_;
    auto asking = capture.recordingStatus();
    const contracts::screen_capture::RecordingStatus status = co_await asking;
    // A stop may have come meanwhile; only the running recording's loss counts.
    if (isRecording_ && status.lost && !problems_.lost) {
        problems_.lost = status.lost;
        warn(QStringLiteral("The recording's target went away"));
    }
    // Stays set until the next startRecording() clears it.
    if (isRecording_ && status.writeFailure)
        stoppedWriting_ = true;
    co_return problems_;
}

// Looks for a late loss, stops the host, then marks the service idle before any saving is tried.
// An exception from the host's stop leaves isRecording_ set, while one raised later, such as by
// the automatic saving query, finds the service already idle.
QCoro::Task<std::optional<QString>> RecordingService::stopRecording()
{
    if (!isRecording_)
        throw ServiceError(QStringLiteral("No active recording to stop"));
    ScreenCaptureService& capture = captureService_;
    FilePathService& filePaths = filePaths_;
    std::optional<QString> answer;
    QString failure;
    // Drops a problem nobody fetched after an earlier stop, so takeStopProblem() speaks of this
    // stop only.
    stopProblem_.reset();
    // A target that went just before this stop, unseen by the last check,
    // is still told.
    auto checking = checkTarget();
    co_await checking;
    try {
        auto stopping = capture.stopRecording();
        const std::optional<QString> path = co_await stopping;
        isRecording_ = false;
        startTime_.reset();
        std::optional<RecordingProblem> problem;
        // The write problem is taken from the capture service even when no path came back, so it
        // cannot turn up at a later stop; without a file it is not reported.
        if (auto written = capture.takeWriteProblem(); written && path) {
            problem = RecordingProblem{*path, written->message, written->keptSeconds, std::nullopt, {}};
            warn(QStringLiteral("Recording kept short: ") + problem->describe());
        }
        auto asking = filePaths.getAutoSaveRecordingEnabled();
        const bool saveAutomatically = co_await asking;
        // Without a path there is nothing to copy, so the empty answer is passed on even with
        // automatic saving on.
        if (!saveAutomatically || !path) {
            log(QStringLiteral("Recording stopped: ") + path.value_or(QStringLiteral("null")));
            answer = path;
        } else {
            auto saving = this->autoSave(*path, problem);
            const AutoSaved saved = co_await saving;
            answer = saved.path;
            // Replaces the local problem: autoSave() was given it and returns it with any save
            // failure added, or empty when no file is left.
            problem = saved.problem;
        }
        stopProblem_ = problem;
    } catch (...) {
        failure = currentErrorText();
    }
    if (!failure.isNull()) {
        warn(QStringLiteral("Failed to stop recording: ") + failure);
        throw ServiceError(QStringLiteral("Failed to stop recording: ") + failure);
    }
    co_return answer;
}

// The copy is made by saveRecording() from currentRecordingPath_; path serves as the fallback
// answer when that fails. Both parameters are taken by value, so they live in the coroutine across
// its awaits.
QCoro::Task<RecordingService::AutoSaved> RecordingService::autoSave(QString path,
                                                                   std::optional<RecordingProblem> problem)
{
    FilePathService& filePaths = filePaths_;
    AutoSaved saved{std::nullopt, std::move(problem)};
    // Adds a save failure to the problem, creating one if the writing went well. A recording can
    // thus carry both a write failure with its kept seconds and a save failure.
    const auto told = [&](const QString& folder, const QString& reason, const QString& where) {
        if (!saved.problem)
            saved.problem = RecordingProblem{where, std::nullopt, 0, std::nullopt, {}};
        saved.problem->path = where;
        saved.problem->saveFailure = reason;
        saved.problem->folder = folder;
    };
    SaveFolder folder;
    std::optional<QString> failure;
    try {
        // The folder is stored before the copy is tried, so that a failed copy can still be
        // reported with the folder's name.
        auto locating = filePaths.resolveRecordingFolder();
        folder = co_await locating;
        auto saving = saveRecording(QDir(folder.path).filePath(recordingFileName()));
        saved.path = co_await saving;
        log(QStringLiteral("Auto-saved recording to: ") + *saved.path);
    } catch (...) {
        failure = currentErrorText();
    }
    if (!failure) {
        // A recording cut short has been copied all the same, so its problem must now point at the
        // copy instead of the temporary file.
        if (saved.problem)
            saved.problem->path = *saved.path;
        // A chosen folder that could not be used gave way to the default
        // one: the user hears that the recording went there.
        if (!folder.unusableChoice.isEmpty()) {
            // Here saveFailure explains why the chosen folder was passed over, while path names
            // the good copy in the folder used instead.
            told(folder.unusableChoice, unusableFolderReason(folder.choiceProblem), *saved.path);
            warn(QStringLiteral("Recording saved elsewhere: ") + saved.problem->describe());
        }
        co_return saved;
    }
    warn(QStringLiteral("Failed to save recording to default location: ") + *failure);
    if (!QFileInfo(path).isFile()) {
        saved.problem.reset();  // nothing was recorded to keep
        co_return saved;
    }
    // The copy failed (the folder full or closed to us): the recording must
    // not be lost, so the temporary file is what the user gets.
    static const QString prefix = QStringLiteral("Failed to save recording: ");
    // saveRecording() puts this prefix before its reasons, and the user should read the bare
    // reason: "Failed to save recording: R" becomes "R". An error from finding the folder has no
    // such prefix and passes unchanged.
    told(folder.path, failure->startsWith(prefix) ? failure->mid(prefix.size()) : *failure, path);
    saved.path = path;
    warn(QStringLiteral("Recording not saved: ") + saved.problem->describe());
    co_return saved;
}

// ---- saving ----

QCoro::Task<QString> RecordingService::saveRecording(QString targetPath)
{
    // Checks the source, settles the target, copies in the background and returns the name really
    // used.
    QString failure;
    QString target = targetPath;
    try {
        // The path stays set after a stop and after a save, so the same recording can be saved
        // more than once while its temporary file exists.
        if (!currentRecordingPath_)
            throw ServiceError(QStringLiteral("No recording available to save"));
        const QString source = *currentRecordingPath_;
        // Checked before any folder is made, so a missing source leaves no new folder behind.
        if (!QFileInfo(source).isFile())
            throw ServiceError(QStringLiteral("Recording file not found: ") + source);
        if (target.isEmpty()) {
            FilePathService& filePaths = filePaths_;
            auto asking = filePaths.getRecordingSavePath();
            const QString folder = co_await asking;
            target = QDir(folder).filePath(recordingFileName());
        }
        // A relative target is resolved against the working directory here. mkpath() also succeeds
        // when the folder already exists.
        const QString folder = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(folder))
            throw ServiceError(QStringLiteral("cannot create the folder ") + folder);
        // A taken name (an earlier recording of the same moment, or anything
        // planted there) gives way to the next free one.
        auto copied = std::make_shared<QString>();
        // The task gets its own copies of both paths and shares only copied, so it does not depend
        // on this coroutine's locals.
        QFuture<QString> copying = runInBackground([source, target, copied] {
            *copied = copyRecordingFile(source, target, ExistingTarget::nextFreeName);
        });
        const QString copyFailure = co_await copying;
        if (!copyFailure.isEmpty())
            throw ServiceError(copyFailure);
        // The copy may have moved on to a free name, so the caller must get this one rather than
        // the name asked for.
        target = *copied;
        // Only after the copy has succeeded: until then the temporary file is the only one holding
        // the recording.
        TemporaryRecordings::instance().markSaved(source);
        log(QStringLiteral("Recording saved to: ") + target);
    } catch (...) {
        failure = currentErrorText();
    }
    if (!failure.isNull()) {
        warn(QStringLiteral("Failed to save recording: ") + failure);
        // autoSave() strips this exact prefix; the two texts must be changed together.
        throw ServiceError(QStringLiteral("Failed to save recording: ") + failure);
    }
    co_return target;
}

}  // namespace kestrum::app
