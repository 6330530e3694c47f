#include "features/recording/services/recording_service.h"

#include "core/services/detached_task.h"
#include "core/services/file_path_service.h"
#include "core/services/service_error.h"
#include "features/recording/services/background_task.h"
#include "features/recording/services/recording_file_copy.h"
#include "features/recording/services/screen_capture_service.h"
#include "features/recording/services/screen_service.h"

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <memory>

namespace kestrum::app {

namespace {

QString number(double value) { return QString::number(value, 'g', 15); }

void log(const QString& line) { qInfo().noquote() << line; }
void warn(const QString& line) { qWarning().noquote() << line; }

}  // namespace

QString recordingTypeText(RecordingType type)
{
    switch (type) {
    case RecordingType::fullscreen: return QStringLiteral("RecordingType.fullscreen");
    case RecordingType::window: return QStringLiteral("RecordingType.window");
    case RecordingType::area: return QStringLiteral("RecordingType.area");
    case RecordingType::camera: return QStringLiteral("RecordingType.camera");
    }
    return {};
}

RecordingService::RecordingService(ScreenCaptureService& captureService, FilePathService& filePaths,
                                   std::shared_ptr<ScreenService> screens)
    : captureService_(captureService), filePaths_(filePaths), screens_(std::move(screens))
{
}

QString RecordingService::recordingFileName(const QDateTime& localTime, int microsecondsInMillisecond)
{
    QString stamp = localTime.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss_zzz"));
    if (microsecondsInMillisecond != 0)
        stamp += QStringLiteral("%1").arg(microsecondsInMillisecond, 3, 10, QLatin1Char('0'));
    return QStringLiteral("kestrum_recording_") + stamp + QStringLiteral(".mp4");
}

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
    return static_cast<int>(startTime_->msecsTo(QDateTime::currentDateTime()) / 1000);
}

// ---- initialising ----

QCoro::Task<bool> RecordingService::initialize(RecordingOptions options)
{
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
    const RecordingOptions given = *currentOptions_;
    if (given.type == RecordingType::area && !given.selectedScreen)
        throw ServiceError(QStringLiteral("Selected screen is required for ") + recordingTypeText(given.type)
                           + QStringLiteral(" recording"));
    if (given.type == RecordingType::camera && (!given.recordCamera || !given.cameraDevice))
        throw ServiceError(QStringLiteral("Camera device is required for camera recording"));

    currentRecordingPath_.reset();
    if (given.type == RecordingType::fullscreen && !given.selectedScreen) {
        std::optional<ScreenInfo> primary;
        try {
            const std::shared_ptr<ScreenService> screens = screens_;
            auto asking = screens->getPrimaryScreen();
            primary = co_await asking;
        } catch (...) {
            warn(QStringLiteral("Failed to get primary screen: ") + currentErrorText());
            primary.reset();
        }
        if (!primary)
            throw ServiceError(QStringLiteral("No screen available for recording"));
        currentOptions_->selectedScreen = primary;
    }
    const RecordingOptions options = *currentOptions_;
    if (options.recordSystemAudio && options.systemAudioDevice)
        log(QStringLiteral("Initializing system audio recording from: ") + options.systemAudioDevice->label);
    if (options.recordMicrophone && options.microphoneDevice)
        log(QStringLiteral("Initializing microphone recording from: ") + options.microphoneDevice->label);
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
        co_return false;
    }
    if (options.recordCamera && options.cameraDevice)
        log(QStringLiteral("Initializing camera overlay from: ") + options.cameraDevice->label);
    co_return true;
}

// ---- starting and stopping ----

QCoro::Task<> RecordingService::startRecording()
{
    if (isRecording_)
        throw ServiceError(QStringLiteral("Recording already in progress"));
    if (!currentOptions_)
        throw ServiceError(QStringLiteral("Recording not initialized"));
    const RecordingOptions options = *currentOptions_;
    ScreenCaptureService& capture = captureService_;
    QString failure;
    try {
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
        if (!options.selectedScreen)
            throw ServiceError(missing);
        RecordingAudio audio;
        audio.systemAudio = options.recordSystemAudio;
        if (options.recordMicrophone && options.microphoneDevice)
            audio.microphoneDevice = options.microphoneDevice->id;
        const ScreenInfo screen = *options.selectedScreen;
        auto starting = capture.startRecording(screen, captureType, audio);
        const bool started = co_await starting;
        if (!started) {
            const QString reason = capture.startFailure();
            throw ServiceError(reason.isEmpty() ? refused : refused + QStringLiteral(": ") + reason);
        }
        currentRecordingPath_ = capture.currentOutputPath();
    } catch (...) {
        failure = currentErrorText();
    }
    if (!failure.isNull()) {
        warn(QStringLiteral("Failed to start recording: ") + failure);
        throw ServiceError(QStringLiteral("Failed to start recording: ") + failure);
    }
    isRecording_ = true;
    startTime_ = QDateTime::currentDateTime();
    log(QStringLiteral("Started recording to: ") + currentRecordingPath_.value_or(QString()));
}

QCoro::Task<std::optional<QString>> RecordingService::stopRecording()
{
    if (!isRecording_)
        throw ServiceError(QStringLiteral("No active recording to stop"));
    ScreenCaptureService& capture = captureService_;
    FilePathService& filePaths = filePaths_;
    std::optional<QString> answer;
    QString failure;
    try {
        auto stopping = capture.stopRecording();
        const std::optional<QString> path = co_await stopping;
        isRecording_ = false;
        startTime_.reset();
        auto asking = filePaths.getAutoSaveRecordingEnabled();
        const bool autoSave = co_await asking;
        if (!autoSave || !path) {
            log(QStringLiteral("Recording stopped: ") + path.value_or(QStringLiteral("null")));
            answer = path;
        } else {
            auto saving = saveRecordingToDefaultLocation();
            answer = co_await saving;
            log(QStringLiteral("Auto-saved recording to: ") + answer.value_or(QStringLiteral("null")));
        }
    } catch (...) {
        failure = currentErrorText();
    }
    if (!failure.isNull()) {
        warn(QStringLiteral("Failed to stop recording: ") + failure);
        throw ServiceError(QStringLiteral("Failed to stop recording: ") + failure);
    }
    co_return answer;
}

// ---- saving ----

QCoro::Task<std::optional<QString>> RecordingService::saveRecordingToDefaultLocation()
{
    if (!currentRecordingPath_)
        co_return std::nullopt;
    std::optional<QString> saved;
    try {
        FilePathService& filePaths = filePaths_;
        auto asking = filePaths.getRecordingSavePath();
        const QString folder = co_await asking;
        const QString target = QDir(folder).filePath(recordingFileName());
        auto saving = saveRecording(target);
        saved = co_await saving;
    } catch (...) {
        warn(QStringLiteral("Failed to save recording to default location: ") + currentErrorText());
        saved.reset();
    }
    co_return saved;
}

QCoro::Task<QString> RecordingService::saveRecording(QString targetPath)
{
    QString failure;
    QString target = targetPath;
    try {
        if (!currentRecordingPath_)
            throw ServiceError(QStringLiteral("No recording available to save"));
        const QString source = *currentRecordingPath_;
        if (!QFileInfo(source).isFile())
            throw ServiceError(QStringLiteral("Recording file not found: ") + source);
        if (target.isEmpty()) {
            FilePathService& filePaths = filePaths_;
            auto asking = filePaths.getRecordingSavePath();
            const QString folder = co_await asking;
            target = QDir(folder).filePath(recordingFileName());
        }
        const QString folder = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(folder))
            throw ServiceError(QStringLiteral("cannot create the folder ") + folder);
        // A taken name (an earlier recording of the same moment, or anything
        // planted there) gives way to the next free one.
        auto copied = std::make_shared<QString>();
        QFuture<QString> copying = runInBackground([source, target, copied] {
            *copied = copyRecordingFile(source, target, ExistingTarget::nextFreeName);
        });
        const QString copyFailure = co_await copying;
        if (!copyFailure.isEmpty())
            throw ServiceError(copyFailure);
        target = *copied;
        log(QStringLiteral("Recording saved to: ") + target);
    } catch (...) {
        failure = currentErrorText();
    }
    if (!failure.isNull()) {
        warn(QStringLiteral("Failed to save recording: ") + failure);
        throw ServiceError(QStringLiteral("Failed to save recording: ") + failure);
    }
    co_return target;
}

}  // namespace kestrum::app
