#pragma once

#include "channel/method_channel.h"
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
    QCoro::Task<CommandOutcome> run(CommandLine line);

    // Shows the main window, restores it when minimised and gives it the focus.
    void raiseMainWindow();

signals:
    // quit was asked for (a running recording already finished); the caller
    // ends the application once the answer is out.
    void quitRequested();

private:
    QCoro::Task<CommandOutcome> capture(CommandLine line);
    QCoro::Task<CommandOutcome> record(CommandLine line);
    QCoro::Task<CommandOutcome> stop(CommandLine line);
    QCoro::Task<CommandOutcome> quit();

    QPointer<QWidget> mainWindow_;
    channel::MethodChannel channel_;
};

}  // namespace kestrum::host
