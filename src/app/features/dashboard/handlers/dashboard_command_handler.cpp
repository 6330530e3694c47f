/*
 * Turns calls on the command channel into runs of the dashboard screen's own flows and sends their
 * outcomes back as channel results. The registered handler picks the command by name, checks its
 * arguments and whether the screen still exists, then starts a detached coroutine and returns at
 * once. That coroutine awaits the screen and answers later through its own copy of the result.
 * Exceptions from the screen are caught inside the coroutines and become error answers, so the
 * caller still hears how its request ended.
 */
#include "features/dashboard/handlers/dashboard_command_handler.h"

#include "channel/contracts/commands_contract.h"
#include "core/services/detached_task.h"
#include "features/dashboard/dashboard_screen.h"

namespace kestrum::app {

using channel::MethodCall;
using channel::MethodResult;
using channel::Value;
using channel::ValueMap;

namespace {

namespace commands = contracts::commands;

// The parameters are taken by value because the coroutine goes on after the channel handler has
// returned; references to the handler's locals would dangle at the first suspension.
QCoro::Task<> captureScreenshot(QPointer<DashboardScreen> screen, ScreenshotRequest request, MethodResult result)
{
    ScreenshotOutcome outcome;
    // A non-empty failure decides the answer before the outcome is looked at, so the default
    // outcome is not mistaken for a real one when the screen is gone.
    QString failure = screen ? QString() : QString(commands::message::mainWindowGone);
    try {
        if (screen)
            outcome = co_await screen->_handleRequestedScreenshot(std::move(request));
    } catch (...) {
        failure = currentErrorText();
    }
    if (!failure.isEmpty()) {
        result.error(commands::error::captureFailed, failure);
        co_return;
    }
    using Status = ScreenshotOutcome::Status;
    switch (outcome.status) {
    case Status::done:
        result.success(commands::CaptureAnswer{outcome.savedPath}.toMap());
        break;
    case Status::cancelled:
        result.error(commands::error::cancelled, outcome.message);
        break;
    case Status::saveFailed:
        result.error(commands::error::saveFailed, outcome.message);
        break;
    // Both end under the same error code; only the message tells the caller which one it was.
    case Status::failed:
    case Status::unavailable:
        result.error(commands::error::captureFailed, outcome.message);
        break;
    }
}

// Answers result with how a recording start or stop ended; done carries
// what success holds.
void answer(MethodResult& result, const RecordingOutcome& outcome, const QString& failureCode, Value done)
{
    using Status = RecordingOutcome::Status;
    // The caller builds the success value before the status is known, so it is used for a finished
    // run alone and dropped otherwise.
    switch (outcome.status) {
    case Status::done:
        result.success(std::move(done));
        break;
    case Status::cancelled:
        result.error(commands::error::cancelled, outcome.message);
        break;
    case Status::failed:
        // A failure that still left a file (kept with a problem) says where.
        if (outcome.path)
            result.error(failureCode, outcome.message, commands::StopAnswer{outcome.path, std::nullopt}.toMap());
        else
            result.error(failureCode, outcome.message);
        break;
    }
}

QCoro::Task<> startRecording(QPointer<DashboardScreen> screen, QString mode, MethodResult result)
{
    // Starting from a failure lets a vanished screen fall through to the common answer below
    // without a branch of its own.
    RecordingOutcome outcome = RecordingOutcome::failed(commands::message::mainWindowGone);
    try {
        if (screen)
            outcome = co_await screen->_handleRequestedRecording(std::move(mode));
    } catch (...) {
        outcome = RecordingOutcome::failed(currentErrorText());
    }
    // A started recording has nothing to report yet, so success carries an empty value.
    answer(result, outcome, commands::error::recordingFailed, Value());
}

QCoro::Task<> stopRecording(QPointer<DashboardScreen> screen, MethodResult result)
{
    RecordingOutcome outcome = RecordingOutcome::failed(commands::message::mainWindowGone);
    try {
        if (screen)
            outcome = co_await screen->_handleRequestedStop();
    } catch (...) {
        outcome = RecordingOutcome::failed(currentErrorText());
    }
    // An empty problem text becomes no value, so a stop that saved its file without trouble
    // answers with the path alone, while one with a remark answers with both.
    const std::optional<QString> problem =
        outcome.problem.isEmpty() ? std::nullopt : std::optional<QString>(outcome.problem);
    answer(result, outcome, commands::error::stopFailed, commands::StopAnswer{outcome.path, problem}.toMap());
}

QCoro::Task<> finishBeforeQuit(QPointer<DashboardScreen> screen, MethodResult result)
{
    // Unlike start and stop, this begins as done: with the screen gone the quit gets a success
    // answer and is not held up by an error.
    RecordingOutcome outcome = RecordingOutcome::done();
    try {
        if (screen) {
            auto finishing = screen->_finishBeforeQuit();
            outcome = co_await finishing;
        }
    } catch (...) {
        outcome = RecordingOutcome::failed(currentErrorText());
    }
    answer(result, outcome, commands::error::stopFailed, commands::StopAnswer{outcome.path, std::nullopt}.toMap());
}

void answerUnavailable(MethodResult& result)
{
    result.error(commands::error::unavailable, commands::message::mainWindowGone);
}

}  // namespace

DashboardCommandHandler::DashboardCommandHandler(DashboardScreen* screen, channel::Messenger& messenger,
                                                 QObject* parent)
    : QObject(parent), channel_(commands::kChannel, messenger)
{
    // The handler may outlive the screen (a newer one takes the channel over);
    // calls after that are answered with an error.
    const QPointer<DashboardScreen> guard(screen);
    // The lambda holds the guarded pointer rather than this handler or a bare screen pointer, so
    // each call sees whether the screen is still there.
    channel_.setMethodCallHandler([guard](const MethodCall& call, MethodResult result) {
        if (call.method == commands::method::startRecording) {
            // Arguments are checked before the screen, so a malformed request gets its own error
            // even when the window is gone.
            const auto request = commands::RecordRequest::fromArguments(call.arguments);
            if (!request)
                result.error(request.error().code, request.error().message);
            else if (!guard)
                answerUnavailable(result);
            else
                runDetached(startRecording(guard, request->mode, result),
                            QStringLiteral("DashboardCommandHandler: Recording failed"));
            return;
        }
        if (call.method == commands::method::stopRecording) {
            if (!guard)
                answerUnavailable(result);
            else
                runDetached(stopRecording(guard, result), QStringLiteral("DashboardCommandHandler: Stopping failed"));
            return;
        }
        if (call.method == commands::method::finishBeforeQuit) {
            // A main window already gone has nothing running to finish.
            runDetached(finishBeforeQuit(guard, result), QStringLiteral("DashboardCommandHandler: Finishing failed"));
            return;
        }
        // Whatever is not a screenshot by this point is unknown, so a new command has to be
        // handled above this test.
        if (call.method != commands::method::captureScreenshot) {
            result.notImplemented();
            return;
        }
        const auto request = commands::CaptureRequest::fromArguments(call.arguments);
        if (!request) {
            result.error(request.error().code, request.error().message);
            return;
        }
        if (!guard) {
            answerUnavailable(result);
            return;
        }
        // The mode and path are copied into a request the coroutine owns, since the parsed one
        // ends with this call.
        runDetached(captureScreenshot(guard, ScreenshotRequest{request->mode, request->savePath}, result),
                    QStringLiteral("DashboardCommandHandler: Capture failed"));
    });
}

}  // namespace kestrum::app
