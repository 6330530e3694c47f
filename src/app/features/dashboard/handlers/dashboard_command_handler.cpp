#include "features/dashboard/handlers/dashboard_command_handler.h"

#include "core/services/detached_task.h"
#include "features/dashboard/dashboard_screen.h"

#include <QDir>

namespace kestrum::app {

using channel::MethodCall;
using channel::MethodResult;
using channel::Value;
using channel::ValueMap;

namespace {

const QStringList kModes{QStringLiteral("fullscreen"), QStringLiteral("window"), QStringLiteral("rectangle")};

std::optional<ScreenshotRequest> readRequest(const Value& arguments)
{
    if (!arguments.isMap())
        return std::nullopt;
    const Value& mode = arguments.map().value(QStringLiteral("mode"));
    const Value& savePath = arguments.map().value(QStringLiteral("savePath"));
    if (!mode.isString() || !kModes.contains(mode.toString()))
        return std::nullopt;
    ScreenshotRequest request{mode.toString(), std::nullopt};
    if (savePath.isString() && QDir::isAbsolutePath(savePath.toString()))
        request.savePath = savePath.toString();
    else if (!savePath.isNull())
        return std::nullopt;
    return request;
}

QCoro::Task<> captureScreenshot(QPointer<DashboardScreen> screen, ScreenshotRequest request, MethodResult result)
{
    ScreenshotOutcome outcome;
    QString failure = screen ? QString() : QStringLiteral("the main window is gone");
    try {
        if (screen)
            outcome = co_await screen->_handleRequestedScreenshot(std::move(request));
    } catch (...) {
        failure = currentErrorText();
    }
    if (!failure.isEmpty()) {
        result.error(QStringLiteral("CAPTURE_FAILED"), failure);
        co_return;
    }
    using Status = ScreenshotOutcome::Status;
    switch (outcome.status) {
    case Status::done:
        result.success(ValueMap{{QStringLiteral("savedPath"), outcome.savedPath ? Value(*outcome.savedPath) : Value()}});
        break;
    case Status::cancelled:
        result.error(QStringLiteral("CANCELLED"), outcome.message);
        break;
    case Status::saveFailed:
        result.error(QStringLiteral("SAVE_FAILED"), outcome.message);
        break;
    case Status::failed:
        result.error(QStringLiteral("CAPTURE_FAILED"), outcome.message);
        break;
    }
}

const QStringList kRecordingModes{QStringLiteral("fullscreen"), QStringLiteral("window"), QStringLiteral("area")};

std::optional<QString> readRecordingMode(const Value& arguments)
{
    if (!arguments.isMap())
        return std::nullopt;
    const Value& mode = arguments.map().value(QStringLiteral("mode"));
    if (!mode.isString() || !kRecordingModes.contains(mode.toString()))
        return std::nullopt;
    return mode.toString();
}

// Answers result with how a recording start or stop ended; done carries
// what success holds.
void answer(MethodResult& result, const RecordingOutcome& outcome, const QString& failureCode, Value done)
{
    using Status = RecordingOutcome::Status;
    switch (outcome.status) {
    case Status::done:
        result.success(std::move(done));
        break;
    case Status::cancelled:
        result.error(QStringLiteral("CANCELLED"), outcome.message);
        break;
    case Status::failed:
        result.error(failureCode, outcome.message);
        break;
    }
}

QCoro::Task<> startRecording(QPointer<DashboardScreen> screen, QString mode, MethodResult result)
{
    RecordingOutcome outcome = RecordingOutcome::failed(QStringLiteral("the main window is gone"));
    try {
        if (screen)
            outcome = co_await screen->_handleRequestedRecording(std::move(mode));
    } catch (...) {
        outcome = RecordingOutcome::failed(currentErrorText());
    }
    answer(result, outcome, QStringLiteral("RECORDING_FAILED"), Value());
}

QCoro::Task<> stopRecording(QPointer<DashboardScreen> screen, MethodResult result)
{
    RecordingOutcome outcome = RecordingOutcome::failed(QStringLiteral("the main window is gone"));
    try {
        if (screen)
            outcome = co_await screen->_handleRequestedStop();
    } catch (...) {
        outcome = RecordingOutcome::failed(currentErrorText());
    }
    const Value path = outcome.path ? Value(*outcome.path) : Value();
    answer(result, outcome, QStringLiteral("STOP_FAILED"), ValueMap{{QStringLiteral("path"), path}});
}

}  // namespace

DashboardCommandHandler::DashboardCommandHandler(DashboardScreen* screen, channel::Messenger& messenger,
                                                 QObject* parent)
    : QObject(parent), channel_(QString::fromLatin1(kChannel), messenger)
{
    // The handler may outlive the screen (a newer one takes the channel over);
    // calls after that are answered with an error.
    const QPointer<DashboardScreen> guard(screen);
    channel_.setMethodCallHandler([guard](const MethodCall& call, MethodResult result) {
        if (call.method == QLatin1String("startRecording")) {
            const std::optional<QString> mode = readRecordingMode(call.arguments);
            if (!mode)
                result.error(QStringLiteral("INVALID_ARGUMENTS"),
                             QStringLiteral("startRecording needs a mode: fullscreen, window or area"));
            else if (!guard)
                result.error(QStringLiteral("UNAVAILABLE"), QStringLiteral("the main window is gone"));
            else
                runDetached(startRecording(guard, *mode, result),
                            QStringLiteral("DashboardCommandHandler: Recording failed"));
            return;
        }
        if (call.method == QLatin1String("stopRecording")) {
            if (!guard)
                result.error(QStringLiteral("UNAVAILABLE"), QStringLiteral("the main window is gone"));
            else
                runDetached(stopRecording(guard, result), QStringLiteral("DashboardCommandHandler: Stopping failed"));
            return;
        }
        if (call.method != QLatin1String("captureScreenshot")) {
            result.notImplemented();
            return;
        }
        const std::optional<ScreenshotRequest> request = readRequest(call.arguments);
        if (!request) {
            result.error(QStringLiteral("INVALID_ARGUMENTS"),
                         QStringLiteral("captureScreenshot needs a mode and an absolute savePath or null"));
            return;
        }
        if (!guard) {
            result.error(QStringLiteral("UNAVAILABLE"), QStringLiteral("the main window is gone"));
            return;
        }
        runDetached(captureScreenshot(guard, *request, result), QStringLiteral("DashboardCommandHandler: Capture failed"));
    });
}

}  // namespace kestrum::app
