#include "app/features/recording/windows/screen_overlay_launcher.h"
#include "channel/messenger.h"
#include "host/runner/app_delegate.h"
#include "host/runner/command_line.h"
#include "host/runner/command_runner.h"
#include "host/runner/main_host_window.h"
#include "host/runner/orderly_quit.h"
#include "host/runner/quit_signals.h"
#include "host/runner/single_instance.h"
#include "host/runner/qt_platform.h"
#include "platform/session.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using namespace kestrum::host;

// How long a command waits for a Kestrum that is just starting.
constexpr int kStartTimeoutMs = 30000;

int finish(const CommandOutcome& outcome)
{
    if (!outcome.output.isEmpty())
        std::fprintf(stdout, "%s\n", outcome.output.trimmed().toLocal8Bit().constData());
    if (!outcome.message.isEmpty())
        std::fprintf(stderr, "kestrum: %s\n", outcome.message.toLocal8Bit().constData());
    return outcome.exitCode;
}

bool processAlive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

// Starts Kestrum in the background (its window hidden) for a command to run
// in. Its output goes nowhere: it outlives this command, and anything reading
// this command's output must not wait for it.
qint64 startBackgroundInstance()
{
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments({QStringLiteral("--no-window")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setWorkingDirectory(QDir::homePath());
    qint64 pid = 0;
    return process.startDetached(&pid) ? pid : 0;
}

// This start is not the running instance: the running one (started now when
// the command needs one) carries out the command line.
int handOver(int argc, char** argv, const InstancePaths& paths, const CommandLine& line, const QStringList& arguments)
{
    QCoreApplication app(argc, argv);
    const InstanceClient client(paths);
    const InstanceRequest request{arguments, QDir::currentPath()};
    if (client.instanceRunning())
        return finish(client.send(request, kStartTimeoutMs));
    if (line.command == CommandLine::Command::quit)
        return finish(CommandOutcome::done());
    if (line.command == CommandLine::Command::stop)
        return finish(CommandOutcome::failed(QStringLiteral("Kestrum is not running, so nothing is recording")));
    const qint64 pid = startBackgroundInstance();
    if (pid == 0)
        return finish(CommandOutcome::failed(QStringLiteral("cannot start Kestrum")));
    // The instance just started takes the command once it is up, which on a
    // loaded machine may take longer than a running one is given.
    CommandOutcome outcome =
        client.send(request, kStartTimeoutMs, [pid] { return !processAlive(pid); }, kStartTimeoutMs);
    return finish(outcome);
}

// Closing the main window quits, also when a hidden main window sees its
// last overlay close (Qt would count that as the last window).
class QuitWhenClosed : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const ParsedCommandLine parsed = parseCommandLine(arguments, QDir::currentPath());
    if (!parsed.line)
        return finish(CommandOutcome::badArguments(parsed.error + QStringLiteral(" (see kestrum --help)")));
    const CommandLine& line = *parsed.line;
    if (line.help) {
        std::fputs(commandLineHelp().toLocal8Bit().constData(), stdout);
        return EXIT_SUCCESS;
    }
    if (line.version)
        return finish(CommandOutcome::done(QStringLiteral("kestrum " KESTRUM_VERSION)));
    if (line.savePath) {
        if (const std::optional<QString> problem = savePathProblem(*line.savePath))
            return finish(CommandOutcome::badArguments(*problem));
    }

    // Without a display there is nothing to capture; Qt runs on the chosen
    // backend's display. A headless Qt (tests) is left as it is.
    std::optional<kestrum::platform::BackendChoice> backend;
    if (!qtRunsHeadless(qEnvironmentVariable("QT_QPA_PLATFORM"))) {
        backend = kestrum::platform::chooseBackend(QProcessEnvironment::systemEnvironment());
        if (!backend->backend)
            return finish(CommandOutcome{backend->exitCode, backend->error, {}});
        if (const QString problem = applyQtPlatform(*backend->backend); !problem.isEmpty())
            return finish(CommandOutcome::failed(problem));
        kestrum::platform::setSessionBackend(*backend->backend);
    }

    // One Kestrum per user and display: the first start holds the lock; later
    // starts hand their command line to it.
    const InstancePaths paths = InstancePaths::forThisSession();
    std::unique_ptr<QLockFile> lock;
    if (!paths.isEmpty()) {
        QString error;
        lock = InstanceServer::acquireLock(paths, &error);
        if (!lock && error.isEmpty())
            return handOver(argc, argv, paths, line, arguments);
        if (!lock)
            std::fprintf(stderr, "kestrum: %s; starting without taking commands\n", error.toLocal8Bit().constData());
    }
    if (line.command != CommandLine::Command::none) {
        if (paths.isEmpty())
            return finish(CommandOutcome::failed(QStringLiteral("no runtime folder to reach Kestrum through")));
        // The running instance is about to start: let the command go through it
        // like every other one, so that this process exits when it is done.
        lock.reset();
        return handOver(argc, argv, paths, line, arguments);
    }

    if (backend)
        logBackendChoice(*backend);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrum"));
    QApplication::setOrganizationName(QStringLiteral("Kestrum"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRUM_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrum"));
    // The installed theme icon when the desktop has one, else the built-in copy.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kestrum"), QIcon(QStringLiteral(":/assets/icons/kestrum.svg"))));
    QApplication::setQuitOnLastWindowClosed(false);

    kestrum::host::AppDelegate delegate(kestrum::channel::Messenger::instance());
    QuitWhenClosed quitWhenClosed;
    delegate.mainWindow()->installEventFilter(&quitWhenClosed);

    // Every quit finishes a running recording first; the signals of a session
    // ending (or of kill and Ctrl+C) are quits like the others.
    OrderlyQuit orderlyQuit(kestrum::channel::Messenger::instance());
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, &app, [](int signal) {
        qInfo("Quitting on signal %d", signal);
        QCoreApplication::quit();
    });

    CommandRunner runner(delegate.mainWindow(), kestrum::channel::Messenger::instance());
    QObject::connect(&runner, &CommandRunner::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    std::unique_ptr<InstanceServer> server;
    if (lock) {
        QString error;
        server = InstanceServer::listen(paths, std::move(lock), &error);
        if (server)
            server->setHandler([&runner](InstanceRequest request) {
                return runner.run(std::move(request.arguments), std::move(request.workingDirectory));
            });
        else
            std::fprintf(stderr, "kestrum: %s; starting without taking commands\n", error.toLocal8Bit().constData());
    }

    delegate.launch(!line.noWindow);

    // --screen-overlay[=NAME]: the per-screen overlay windows, over every screen
    // or over the one called NAME, for trying them by hand.
    if (line.screenOverlay) {
        const QString name = *line.screenOverlay;
        QTimer::singleShot(0, &app, [name] { kestrum::app::openScreenOverlayWindows(name); });
    }
    return QApplication::exec();
}
