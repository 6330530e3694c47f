/*
 * Talks to the host over a method channel to list displays, let the user pick a target, and start,
 * query, stop and finish recordings. startRecording() makes the output path and leaves the rest to
 * startWithScreen(), which asks for permission, settles the target and sends the request;
 * stopRecording() then hands back that same path. Failures mostly come back as plain results such
 * as false or no path, with the reasons for a failed start or a short file kept in members for the
 * caller. Start and stop hold a QPointer and write members after an await only while the service
 * still exists.
 */
#include "features/recording/services/screen_capture_service.h"

#include "core/services/recording_temp_folder.h"
#include "core/services/service_error.h"
#include "features/recording/services/ffmpeg_service.h"
#include "features/recording/services/temporary_recordings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace kestrum::app {

using channel::MethodResponse;
using channel::Value;
using channel::ValueMap;
namespace contract = contracts::screen_capture;
namespace method = contracts::screen_capture::method;

namespace {

QString number(double value)
{
    return QString::number(value, 'g', 15);
}

// The pointer form of the cast gives null for other exception types instead of throwing, and those
// fall back to what(), read as UTF-8.
QString errorText(const std::exception& e)
{
    if (const auto* service = dynamic_cast<const ServiceError*>(&e))
        return service->message();
    return QString::fromUtf8(e.what());
}

// Builds the exception and leaves throwing to the caller; the offending value is included for the
// log.
ServiceError wrongType(QLatin1String key, const Value& value)
{
    return ServiceError(QStringLiteral("display \"%1\" has an unexpected value: %2").arg(key, value.debugString()));
}

// One display description. Absent keys give 0 or empty text; a value of the
// wrong type throws ServiceError.
DisplayInfo readDisplay(const ValueMap& map)
{
    namespace key = contract::key;
    DisplayInfo info;
    const Value& id = map.value(key::displayId);
    // An id must be an integer value, while width and height below may be any kind of number.
    if (id.isInteger())
        info.displayId = *id.integer();
    else if (!id.isNull())
        throw wrongType(key::displayId, id);

    const Value& name = map.value(key::name);
    if (name.isString())
        info.name = name.toString();
    else if (!name.isNull())
        throw wrongType(key::name, name);

    const Value& width = map.value(key::width);
    const Value& height = map.value(key::height);
    if (!width.isNull() && !width.isNumber())
        throw wrongType(key::width, width);
    if (!height.isNull() && !height.isNumber())
        throw wrongType(key::height, height);
    // Both types were checked above, so the 0 stands in only for a null or absent size.
    info.width = width.number().value_or(0);
    info.height = height.number().value_or(0);
    return info;
}

// Channel failures (structured errors, missing or unimplemented methods)
// become exceptions, as they do for every other step that can fail.
const Value& successValue(const MethodResponse& response)
{
    if (!response.isSuccess())
        throw ServiceError(response.describe());
    // The reference belongs to the response, so callers keep the response in a local variable for
    // as long as they use the value.
    return response.value();
}

}  // namespace

ScreenCaptureService& ScreenCaptureService::instance()
{
    // Made on the first call and owned by the application object, which deletes it as its child.
    // The first call must therefore come after the application has been created.
    static ScreenCaptureService* shared = new ScreenCaptureService(channel::Messenger::instance(),
                                                                   QCoreApplication::instance());
    return *shared;
}

ScreenCaptureService::ScreenCaptureService(channel::Messenger& messenger, QObject* parent)
    : QObject(parent), channel_(QString::fromLatin1(kChannel), messenger)
{
    FFmpegService::instance();
}

QCoro::Task<QList<DisplayInfo>> ScreenCaptureService::getDisplays()
{
    QList<DisplayInfo> displays;
    try {
        auto call = channel_.invoke(method::getDisplays);
        const MethodResponse response = co_await call;
        const Value& answer = successValue(response);
        // A successful answer that is not a list counts as no displays.
        if (answer.isList()) {
            for (const Value& entry : answer.list()) {
                if (!entry.isMap())
                    throw ServiceError(QStringLiteral("display entry is not a map: ") + entry.debugString());
                displays.append(readDisplay(entry.map()));
            }
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Error getting displays: ") + errorText(e);
        // One bad entry also discards those read before it, so callers get either the complete
        // list or an empty one.
        displays.clear();
    }
    co_return displays;
}

// Shared by the three pickers below: name is the channel method to call, what is only the word
// used in the log. The parameters are values, so they stay valid across the await.
QCoro::Task<std::optional<InteractiveSelection>> ScreenCaptureService::selectInteractively(QString name, QString what)
{
    std::optional<InteractiveSelection> selection;
    try {
        auto call = channel_.invoke(name);
        const MethodResponse response = co_await call;
        const Value& answer = successValue(response);
        // Anything but a map (a cancelled pick answers null) is no selection.
        if (answer.isMap())
            selection = contract::InteractiveSelection::fromMap(answer.map());
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Error in interactive %1 selection: ").arg(what) + errorText(e);
        // To the caller an error looks like a cancelled pick; only the log tells them apart.
        selection.reset();
    }
    co_return selection;
}

QCoro::Task<std::optional<InteractiveSelection>> ScreenCaptureService::selectAreaInteractively()
{
    const QString what = QStringLiteral("area");
    auto pick = selectInteractively(method::startInteractiveAreaSelection, what);
    co_return co_await pick;
}

QCoro::Task<std::optional<InteractiveSelection>> ScreenCaptureService::selectWindowInteractively()
{
    const QString what = QStringLiteral("window");
    auto pick = selectInteractively(method::startInteractiveWindowSelection, what);
    co_return co_await pick;
}

QCoro::Task<std::optional<InteractiveSelection>> ScreenCaptureService::selectDisplayInteractively()
{
    const QString what = QStringLiteral("display");
    auto pick = selectInteractively(method::startInteractiveDisplaySelection, what);
    co_return co_await pick;
}

QString ScreenCaptureService::newOutputPath()
{
    return TemporaryRecordings::instance().newRecordingPath();
}

QCoro::Task<bool> ScreenCaptureService::startRecording(ScreenInfo screen, CaptureType captureType,
                                                       RecordingAudio audio)
{
    // A second start is turned down before anything is changed, so the running recording keeps its
    // output path.
    if (isRecording_)
        co_return false;
    QPointer<ScreenCaptureService> self(this);
    bool started = false;
    // Emptied for each attempt, so a reason left by an earlier one is not given for this one.
    startRefusal_.reset();
    startFailure_.clear();
    try {
        // The request built in startWithScreen() states its own 30; a change of rate has to be
        // made in both places.
        frameRate_ = 30;
        currentOutputPath_ = newOutputPath();
        const QString outputPath = *currentOutputPath_;
        // The final true allows one switch to another display if the requested one is gone.
        auto run = startWithScreen(screen, outputPath, captureType, audio, true);
        started = co_await run;
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Error starting recording: ") + errorText(e);
        // The service may have been deleted during the await; the QPointer is null then and the
        // members must not be touched.
        if (self) {
            currentOutputPath_.reset();
            isRecording_ = false;
        }
        started = false;
    }
    co_return started;
}

QCoro::Task<bool> ScreenCaptureService::requestPermissions()
{
    auto call = channel_.invoke(method::requestPermissions);
    const MethodResponse response = co_await call;
    if (!response.isSuccess()) {
        qWarning().noquote() << QStringLiteral("Error requesting permissions: ") + response.describe();
        co_return false;
    }
    // Only the value true grants permission; null or any other type counts as denied.
    co_return response.value() == Value(true);
}

QCoro::Task<bool> ScreenCaptureService::startWithScreen(ScreenInfo screen, QString outputPath,
                                                        CaptureType captureType, RecordingAudio audio,
                                                        bool mayFallBack)
{
    QPointer<ScreenCaptureService> self(this);
    try {
        auto permission = requestPermissions();
        const bool allowed = co_await permission;
        if (!allowed) {
            qWarning("Screen recording permission denied");
            co_return false;
        }

        // The one id in screen means a window or a display depending on the capture type, so just
        // one of these two gets set and the other stays empty in the request.
        std::optional<int64_t> windowId;
        std::optional<int64_t> displayId;
        const QString id = QString::number(screen.id);
        if (captureType == CaptureType::window) {
            qInfo().noquote() << QStringLiteral("Recording window with ID: ") + id;
            windowId = screen.id;
        } else if (captureType == CaptureType::region) {
            qInfo().noquote() << QStringLiteral("Recording region on display ID: ") + id;
            qInfo().noquote() << QStringLiteral("Global coordinates - Region: %1, %2, %3x%4")
                                     .arg(number(screen.x), number(screen.y), number(screen.width),
                                          number(screen.height));
            auto fetch = getDisplays();
            const QList<DisplayInfo> displays = co_await fetch;
            const auto target = std::find_if(displays.cbegin(), displays.cend(),
                                             [&](const DisplayInfo& d) { return d.displayId == screen.id; });
            if (target == displays.cend())
                throw ServiceError(QStringLiteral("Display not found"));
            qInfo().noquote() << QStringLiteral("Target display: %1 (%2x%3)")
                                     .arg(QString::number(target->displayId), number(target->width),
                                          number(target->height));
            displayId = screen.id;
        } else {
            qInfo().noquote() << QStringLiteral("Recording display with ID: ") + id;
            auto fetch = getDisplays();
            const QList<DisplayInfo> displays = co_await fetch;
            const bool listed = std::any_of(displays.cbegin(), displays.cend(),
                                            [&](const DisplayInfo& d) { return d.displayId == screen.id; });
            if (!listed) {
                QStringList ids;
                for (const DisplayInfo& d : displays)
                    ids << QString::number(d.displayId);
                qInfo().noquote() << QStringLiteral("Display ID %1 not found in available displays: [%2]")
                                         .arg(id, ids.join(QStringLiteral(", ")));
                // A stand-in that is missing again (the host's list changed
                // meanwhile) is not chased any further.
                if (!mayFallBack)
                    throw ServiceError(QStringLiteral("Display not found"));
                // Both sides must differ by less than the tolerance. The first display that fits
                // is taken, in the order the host listed them.
                auto sameSize = std::find_if(displays.cbegin(), displays.cend(), [&](const DisplayInfo& d) {
                    return std::abs(d.width - screen.width) < kFallbackSizeTolerance
                        && std::abs(d.height - screen.height) < kFallbackSizeTolerance;
                });
                // With no display of similar size the first one listed is used. In an empty list
                // cbegin() equals cend(), so the next check catches that case.
                if (sameSize == displays.cend())
                    sameSize = displays.cbegin();
                if (sameSize == displays.cend())
                    throw ServiceError(QStringLiteral("No displays available"));
                // Copied out of the list, so the values below do not depend on the iterator.
                const DisplayInfo chosen = *sameSize;
                qInfo().noquote() << QStringLiteral("Using fallback display: %1 (%2x%3)")
                                         .arg(QString::number(chosen.displayId), number(chosen.width),
                                              number(chosen.height));
                const ScreenInfo standIn{chosen.displayId, chosen.name, chosen.width, chosen.height,
                                         screen.x,         screen.y,    screen.isPrimary};
                // The second pass repeats everything, permission and display list included.
                // Passing false limits the chain to this one retry.
                auto again = startWithScreen(standIn, outputPath, captureType, audio, false);
                const bool started = co_await again;
                co_return started;
            }
            displayId = screen.id;
        }

        // Done before the request is sent, since the host is about to write its file into this
        // folder.
        ensurePrivateFolder(QFileInfo(outputPath).absolutePath());

        // Fractions are cut off rather than rounded, so 1919.6 becomes 1919 and the request does
        // not exceed the size given. The position is sent as it is.
        const auto width = static_cast<int64_t>(std::trunc(screen.width));
        const auto height = static_cast<int64_t>(std::trunc(screen.height));
        qInfo().noquote() << QStringLiteral("Recording at original resolution: %1x%2").arg(width).arg(height);

        contract::RecordingRequest request;
        request.type = contract::captureTypeName(captureType);
        request.windowId = windowId;
        request.displayId = displayId;
        request.x = screen.x;
        request.y = screen.y;
        request.width = static_cast<double>(width);
        request.height = static_cast<double>(height);
        request.outputPath = outputPath;
        request.frameRate = 30;
        request.includeAudio = audio.systemAudio;
        request.microphoneDevice = audio.microphoneDevice;
        auto call = channel_.invoke(method::startRecording, request.toMap());
        const MethodResponse response = co_await call;
        // The host's reason (no room, the desktop refused) is what the user needs to hear.
        if (response.isError() && self) {
            // The two reasons are kept apart because RecordingService shows a refusal by itself
            // but appends a failure to its own wording.
            if (response.error().code == contract::error::noRoom)
                startRefusal_ = response.error().message;
            else
                startFailure_ = response.error().message;
        }
        // Throws for an unsuccessful response, which is why the host's reason had to be stored
        // before. The catch block below logs it and the method ends with false.
        const Value& answer = successValue(response);
        if (answer == Value(true)) {
            // If the service is gone only the flag is skipped; the host is recording, so the
            // answer is still true.
            if (self)
                isRecording_ = true;
            qInfo("High-quality recording started successfully");
            co_return true;
        }
        qWarning().noquote() << QStringLiteral("Failed to start recording - method returned: ") + answer.debugString();
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Error in macOS recording: ") + errorText(e);
    }
    co_return false;
}

// Asks the host to finish a file at the given path, independently of any recording in progress: no
// member state is read or changed apart from the channel. An empty result means success, otherwise
// it holds the reason.
QCoro::Task<std::optional<QString>> ScreenCaptureService::finishRecordingFile(QString path)
{
    auto call = channel_.invoke(method::finishRecordingFile, ValueMap{{contract::key::outputPath, path}});
    const MethodResponse response = co_await call;
    if (response.isSuccess())
        co_return std::nullopt;
    // The host's own message is preferred; an error without one, or a method the host lacks, is
    // described from the response.
    co_return response.isError() && !response.error().message.isEmpty() ? response.error().message
                                                                          : response.describe();
}

QCoro::Task<contracts::screen_capture::RecordingStatus> ScreenCaptureService::recordingStatus()
{
    using contracts::screen_capture::RecordingStatus;
    auto call = channel_.invoke(method::recordingStatus);
    const MethodResponse response = co_await call;
    if (!response.isSuccess()) {
        // A host without the method (an older one) simply never tells.
        if (response.isError())
            qWarning().noquote() << QStringLiteral("Error asking how the recording stands: ") + response.describe();
        co_return RecordingStatus{};
    }
    co_return RecordingStatus::fromAnswer(response.value());
}

QCoro::Task<std::optional<QString>> ScreenCaptureService::stopRecording()
{
    // With nothing running the host is not asked, and the caller gets no path.
    if (!isRecording_)
        co_return std::nullopt;
    QPointer<ScreenCaptureService> self(this);
    qInfo("Stopping macOS recording...");
    auto call = channel_.invoke(method::stopRecording);
    const MethodResponse response = co_await call;
    // Must come before the general failure check: this is the one error that still leaves a file,
    // so it alone returns a path.
    if (response.isError() && response.error().code == contract::error::writeFailed) {
        // Cut short, but finished: what was written plays.
        qWarning().noquote() << QStringLiteral("The recording's file could not be written whole: ")
                                    + response.error().message;
        if (!self)
            co_return std::nullopt;
        isRecording_ = false;
        writeProblem_ = contract::WriteProblem::fromValue(response.error().details);
        // When the details cannot be read the problem is still reported, with the host's message
        // and 0 seconds kept.
        if (!writeProblem_)
            writeProblem_ = contract::WriteProblem{response.error().message, 0, {}};
        const std::optional<QString> kept = currentOutputPath_;
        co_return kept;
    }
    if (!response.isSuccess()) {
        qWarning().noquote() << QStringLiteral("Error stopping recording: ") + response.describe();
        co_return std::nullopt;
    }
    // A response can succeed and still not be true; that counts as a failed stop and gives no
    // path.
    if (response.value() != Value(true)) {
        qWarning().noquote() << QStringLiteral("Failed to stop recording - method returned: ")
                                    + response.value().debugString();
        co_return std::nullopt;
    }
    qInfo("Recording stop command sent successfully");
    // The host has stopped, but the path was held by the deleted service and can no longer be
    // read.
    if (!self)
        co_return std::nullopt;
    isRecording_ = false;
    // A copy: the path stays with the service after the stop.
    const std::optional<QString> finished = currentOutputPath_;
    co_return finished;
}

}  // namespace kestrum::app
