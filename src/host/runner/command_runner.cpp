#include "host/runner/command_runner.h"

#include "channel/contracts/commands_contract.h"
#include "core/services/detached_task.h"
#include "host/capture/direct_shot.h"
#include "host/capture/last_area.h"
#include "host/runner/short_lived_capture.h"
#include "host/runner/shot_delivery.h"
#include "host/utils/clipboard_mime.h"
#include "platform/clipboard_writer.h"
#include "platform/platform_factory.h"

#include <QApplication>
#include <QCoroFuture>
#include <QFile>
#include <QWidget>
#include <QtConcurrent>

namespace kestrum::host {

using channel::MethodResponse;

namespace {

namespace commands = contracts::commands;

bool unavailable(const MethodResponse& response)
{
    return response.isNotImplemented() || response.isMissingHandler();
}

QString errorText(const MethodResponse& response)
{
    const QString message = response.error().message;
    return message.isEmpty() ? response.describe() : message;
}

// Copies a screenshot as the main window's flows do; why not, when it fails.
std::optional<QString> copyToClipboard(const QByteArray& png)
{
    std::unique_ptr<QMimeData> data = clipboard::imageMimeData(png);
    if (!data)
        return QStringLiteral("the picture cannot be read back");
    const platform::ClipboardWriter::Status status = platform::sharedClipboardWriter()->publish(std::move(data));
    if (!status)
        return status.error().message;
    return std::nullopt;
}

// The PNG a short-lived process left for the clipboard; the file goes either way.
CommandOutcome takeClipboardFile(const QString& path)
{
    // Only what a short-lived Kestrum leaves there is taken (and removed).
    if (!isClipboardHandOff(path))
        return CommandOutcome::badArguments(QStringLiteral("--take-clipboard takes only Kestrum's own files"));
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    const QByteArray png = opened ? file.readAll() : QByteArray();
    file.close();
    QFile::remove(path);
    if (!opened)
        return CommandOutcome::failed(QStringLiteral("cannot read %1").arg(path));
    if (const std::optional<QString> problem = copyToClipboard(png))
        return CommandOutcome::failed(QStringLiteral("the screenshot is not on the clipboard: ") + *problem);
    return CommandOutcome::done();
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

QCoro::Task<CommandOutcome> CommandRunner::run(const CommandLine& line)
{
    using Command = CommandLine::Command;
    if (line.help)
        co_return CommandOutcome::done(commandLineHelp());
    if (line.version)
        co_return CommandOutcome::done(QStringLiteral("kestrum ") + QCoreApplication::applicationVersion());
    switch (line.command) {
    case Command::none:
        if (line.takeClipboard)
            co_return takeClipboardFile(*line.takeClipboard);
        if (!line.noWindow)
            raiseMainWindow();
        co_return CommandOutcome::done();
    case Command::capture:
        co_return co_await capture(line);
    case Command::record:
        co_return co_await record(line);
    case Command::stop:
        co_return co_await stop(line);
    case Command::quit:
        co_return co_await quit();
    }
    co_return CommandOutcome::badArguments(QStringLiteral("unknown command"));
}

void CommandRunner::raiseMainWindow()
{
    QWidget* window = mainWindow_.data();
    if (!window)
        return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

QCoro::Task<CommandOutcome> CommandRunner::capture(const CommandLine& line)
{
    QPointer<CommandRunner> self(this);
    // Checked again here: the folder may have gone since the command was typed,
    // and nothing must be picked on the overlays that cannot be saved.
    if (line.savePath) {
        if (const std::optional<QString> problem = savePathProblem(*line.savePath))
            co_return CommandOutcome::badArguments(*problem);
    }
    if (line.delaySeconds > 0) {
        if (countdown_.running())
            co_return CommandOutcome::failed(QStringLiteral("another screenshot is counting down"));
        const bool elapsed = co_await waitDelay(line);
        if (!self)
            co_return CommandOutcome::failed(commands::message::mainWindowGone);
        if (!elapsed)
            co_return CommandOutcome::failed(QStringLiteral("screenshot cancelled"));
        // The folder may have gone while it counted down.
        if (line.savePath) {
            if (const std::optional<QString> problem = savePathProblem(*line.savePath))
                co_return CommandOutcome::badArguments(*problem);
        }
    }
    if (line.directCapture()) {
        // Kept in this frame while the shot is taken, and returned from here.
        CommandOutcome outcome = co_await self->captureDirectly(line);
        co_return outcome;
    }
    const commands::CaptureRequest request{captureModeFor(line.target), line.savePath};
    const MethodResponse response = co_await channel_.invoke(commands::method::captureScreenshot, request.toMap());
    if (unavailable(response))
        co_return CommandOutcome::failed(QStringLiteral("screenshots are not available"));

    const bool imageShown =
        response.isSuccess() || (response.isError() && response.error().code == commands::error::saveFailed);
    if (imageShown && !line.noWindow && self)
        self->raiseMainWindow();
    if (response.isError()) {
        if (response.error().code == commands::error::cancelled)
            co_return CommandOutcome::failed(QStringLiteral("screenshot cancelled"));
        co_return CommandOutcome::failed(QStringLiteral("screenshot failed: ") + errorText(response));
    }
    co_return CommandOutcome::done(commands::CaptureAnswer::fromAnswer(response.value()).savedPath.value_or(QString()));
}

QCoro::Task<bool> CommandRunner::waitDelay(const CommandLine& line)
{
    QPointer<CommandRunner> self(this);
    const bool showNotice = !line.noWindow;
    qInfo("Screenshot countdown: %d s", line.delaySeconds);
    const std::function<void(int)> tick = [self, showNotice](int secondsLeft) {
        if (!self || !showNotice)
            return;
        // The main window may not be there to show it; the wait goes on regardless.
        const commands::CountdownRequest request{secondsLeft};
        app::runDetached(self->channel_.invoke(commands::method::showCountdown, request.toMap()),
                         QStringLiteral("CommandRunner: Countdown notice failed"));
    };
    const bool elapsed = co_await countdown_.run(line.delaySeconds, tick);
    co_return elapsed;
}

QCoro::Task<CommandOutcome> CommandRunner::captureDirectly(const CommandLine& line)
{
    QString problem;
    const std::optional<DirectTarget> target = directTargetOf(line, storedLastArea(), &problem);
    if (!target)
        co_return CommandOutcome::failed(problem);
    // The GUI thread stays free for the windows while the pixels are read.
    std::shared_ptr<platform::Platform> platform = platform::sharedPlatform();
    QFuture<DirectShot> taking =
        QtConcurrent::run([platform, target = *target] { return takeDirectShot(platform, target); });
    const DirectShot shot = co_await taking;
    if (!shot.ok())
        co_return shotFailure(shot);
    co_return deliverShot(line, shot.png, copyToClipboard);
}

QCoro::Task<CommandOutcome> CommandRunner::record(const CommandLine& line)
{
    // The main window stays where it is: brought forward it would be in the
    // recording.
    const commands::RecordRequest request{recordingModeFor(line.target)};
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
    if (self)
        emit self->quitRequested();
    if (response.isError() && !unavailable(response))
        co_return CommandOutcome::failed(QStringLiteral("the recording could not be finished: ") + errorText(response));
    co_return CommandOutcome::done();
}

QCoro::Task<CommandOutcome> CommandRunner::stop(const CommandLine& line)
{
    QPointer<CommandRunner> self(this);
    // A screenshot counting down is what stop ends first: no recording
    // starts from a command line while one waits.
    if (countdown_.cancel())
        co_return CommandOutcome::done();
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
