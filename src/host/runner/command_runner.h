#pragma once

#include "channel/method_channel.h"
#include "host/runner/capture_countdown.h"
#include "host/runner/command_line.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class QWidget;

namespace kestrum::host {

// Carries out command lines in the running instance: brings the main window
// forward, and asks the UI module over its command channel (channel/contracts/
// commands_contract.h) for screenshots and recordings, the same flows as the
// main window's buttons.
class CommandRunner : public QObject {
    Q_OBJECT
public:
    CommandRunner(QWidget* mainWindow, channel::Messenger& messenger, QObject* parent = nullptr);

    // Parses arguments (relative paths from workingDirectory) and runs them.
    QCoro::Task<CommandOutcome> run(QStringList arguments, QString workingDirectory);
    // line must outlive the task (a local of the awaiting frame).
    QCoro::Task<CommandOutcome> run(const CommandLine& line);

    // Shows the main window, restores it when minimised and gives it the focus.
    void raiseMainWindow();

signals:
    // quit was asked for (a running recording already finished); the caller
    // ends the application once the answer is out.
    void quitRequested();

private:
    // Each is awaited by run(), whose caller holds line meanwhile: GCC 12
    // destroyed a line passed by value in a co_await expression twice.
    QCoro::Task<CommandOutcome> capture(const CommandLine& line);
    QCoro::Task<CommandOutcome> record(const CommandLine& line);
    QCoro::Task<CommandOutcome> stop(const CommandLine& line);
    // A shot whose target the command line names: no overlays.
    // line lives in the awaiting caller's frame.
    QCoro::Task<CommandOutcome> captureDirectly(const CommandLine& line);
    // The --delay wait, counted down on the main window's notice; false
    // when kestrum stop cancelled it.
    QCoro::Task<bool> waitDelay(const CommandLine& line);
    QCoro::Task<CommandOutcome> quit();

    QPointer<QWidget> mainWindow_;
    channel::MethodChannel channel_;
    CaptureCountdown countdown_;
};

}  // namespace kestrum::host
