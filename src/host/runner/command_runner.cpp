/*
 * Carries out parsed command lines as coroutines and turns the channel's responses into a
 * CommandOutcome with exit code, message and output. The public run for raw arguments parses them
 * and hands over to the run for a CommandLine, which picks one private coroutine per command. Each
 * of these sends one request, waits, and sorts the response into unavailable, error or success.
 * The runner or the main window may be gone by the time an answer arrives, so code that touches
 * the runner after a wait goes through a QPointer.
 */
#include "host/runner/command_runner.h"

#include "channel/contracts/commands_contract.h"

#include <QApplication>
#include <QWidget>

namespace kestrum::host {

using channel::MethodResponse;

namespace {

namespace commands = contracts::commands;

// Has to be tested before isError() in the command coroutines, so that a request nobody carries
// out gets its own message instead of a general failure.
bool unavailable(const MethodResponse& response)
{
    return response.isNotImplemented() || response.isMissingHandler();
}

// Only for a response that is an error, as it reads error() without asking. An empty message falls
// back to describe(), so the user sees some reason.
QString errorText(const MethodResponse& response)
{
    const QString message = response.error().message;
    return message.isEmpty() ? response.describe() : message;
}

}  // namespace

CommandRunner::CommandRunner(QWidget* mainWindow, channel::Messenger& messenger, QObject* parent)
    : QObject(parent), mainWindow_(mainWindow), channel_(commands::kChannel, messenger)
{
}

QCoro::Task<CommandOutcome> CommandRunner::run(QStringList arguments, QString workingDirectory)
{
    const ParsedCommandLine parsed = parseCommandLine(arguments, workingDirectory);
    if (!parsed.line)
        co_return CommandOutcome::badArguments(parsed.error);
    co_return co_await run(*parsed.line);
}

QCoro::Task<CommandOutcome> CommandRunner::run(CommandLine line)
{
    using Command = CommandLine::Command;
    // Help and version come before the command, because the parser returns early for them and
    // leaves command at none; the switch would bring the window forward instead.
    if (line.help)
        co_return CommandOutcome::done(commandLineHelp());
    if (line.version)
        co_return CommandOutcome::done(QStringLiteral("kestrum ") + QCoreApplication::applicationVersion());
    switch (line.command) {
    case Command::none:
        if (!line.noWindow)
            raiseMainWindow();
        co_return CommandOutcome::done();
    case Command::capture:
        co_return co_await capture(std::move(line));
    case Command::record:
        co_return co_await record(std::move(line));
    case Command::stop:
        co_return co_await stop(std::move(line));
    case Command::quit:
        co_return co_await quit();
    }
    // Reached only by a value outside the enum, as each case above returns.
    co_return CommandOutcome::badArguments(QStringLiteral("unknown command"));
}

void CommandRunner::raiseMainWindow()
{
    QWidget* window = mainWindow_.data();
    if (!window)
        return;
    // Clears only the minimised bit, so a maximised or full-screen window comes back that way.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

QCoro::Task<CommandOutcome> CommandRunner::capture(CommandLine line)
{
    QPointer<CommandRunner> self(this);
    // Checked again here: the folder may have gone since the command was typed,
    // and nothing must be picked on the overlays that cannot be saved.
    if (line.savePath) {
        // Ends with the bad-arguments status before any request is sent.
        if (const std::optional<QString> problem = savePathProblem(*line.savePath))
            co_return CommandOutcome::badArguments(*problem);
    }
    const commands::CaptureRequest request{captureModeFor(line.target), line.savePath};
    const MethodResponse response = co_await channel_.invoke(commands::method::captureScreenshot, request.toMap());
    if (unavailable(response))
        co_return CommandOutcome::failed(QStringLiteral("screenshots are not available"));

    // A shot that was taken but could not be saved still counts as shown, so the window comes
    // forward although the command fails below. isError() guards the read of error().
    const bool imageShown =
        response.isSuccess() || (response.isError() && response.error().code == commands::error::saveFailed);
    if (imageShown && !line.noWindow && self)
        self->raiseMainWindow();
    if (response.isError()) {
        if (response.error().code == commands::error::cancelled)
            co_return CommandOutcome::failed(QStringLiteral("screenshot cancelled"));
        co_return CommandOutcome::failed(QStringLiteral("screenshot failed: ") + errorText(response));
    }
    // Without a saved file the output is empty and the command still succeeds.
    co_return CommandOutcome::done(commands::CaptureAnswer::fromAnswer(response.value()).savedPath.value_or(QString()));
}

QCoro::Task<CommandOutcome> CommandRunner::record(CommandLine line)
{
    // The main window stays where it is: brought forward it would be in the
    // recording.
    const commands::RecordRequest request{recordingModeFor(line.target)};
    // No QPointer is needed in this coroutine, as nothing after the wait touches the runner.
    const MethodResponse response = co_await channel_.invoke(commands::method::startRecording, request.toMap());
    if (unavailable(response))
        co_return CommandOutcome::failed(QStringLiteral("recording is not available"));
    if (response.isError()) {
        if (response.error().code == commands::error::cancelled)
            co_return CommandOutcome::failed(QStringLiteral("recording cancelled"));
        co_return CommandOutcome::failed(QStringLiteral("recording failed: ") + errorText(response));
    }
    co_return CommandOutcome::done();
}

QCoro::Task<CommandOutcome> CommandRunner::quit()
{
    QPointer<CommandRunner> self(this);
    // A running recording is finished first, so that the command can tell
    // when that failed; the quit itself finds nothing left to finish.
    auto call = channel_.invoke(commands::method::finishBeforeQuit);
    const MethodResponse response = co_await call;
    // Sent even when finishing the recording failed, so a failure is reported but does not keep
    // the application running. It goes out before the outcome is returned, so a receiver must not
    // end the process right in its slot.
    if (self)
        emit self->quitRequested();
    // With nobody to finish a recording there is nothing to lose, so an unavailable answer counts
    // as done.
    if (response.isError() && !unavailable(response))
        co_return CommandOutcome::failed(QStringLiteral("the recording could not be finished: ") + errorText(response));
    co_return CommandOutcome::done();
}

QCoro::Task<CommandOutcome> CommandRunner::stop(CommandLine line)
{
    QPointer<CommandRunner> self(this);
    const MethodResponse response = co_await channel_.invoke(commands::method::stopRecording);
    if (unavailable(response))
        co_return CommandOutcome::failed(QStringLiteral("recording is not available"));
    if (response.isError()) {
        // A recording kept with a problem is in the player all the same.
        const std::optional<QString> kept = commands::StopAnswer::fromAnswer(response.error().details).path;
        if (kept && !line.noWindow && self)
            self->raiseMainWindow();
        CommandOutcome failed =
            CommandOutcome::failed(QStringLiteral("stopping the recording failed: ") + errorText(response));
        // The command fails, yet the path of the kept file still goes to standard output, while
        // the reason goes to standard error.
        failed.output = kept.value_or(QString());
        co_return failed;
    }
    // The player shows the finished recording.
    if (!line.noWindow && self)
        self->raiseMainWindow();
    const commands::StopAnswer answer = commands::StopAnswer::fromAnswer(response.value());
    // A file kept with a problem is still printed, for whoever goes on with it.
    if (answer.problem)
        co_return CommandOutcome{CommandOutcome::kFailed, *answer.problem, answer.path.value_or(QString())};
    co_return CommandOutcome::done(answer.path.value_or(QString()));
}

}  // namespace kestrum::host
