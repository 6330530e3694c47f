#include "app/features/recording/windows/screen_overlay_launcher.h"
#include "channel/messenger.h"
#include "core/services/detached_task.h"
#include "host/runner/app_delegate.h"
#include "host/runner/command_line.h"
#include "host/runner/command_runner.h"
#include "host/runner/large_allocations.h"
#include "host/runner/main_host_window.h"
#include "host/runner/orderly_quit.h"
#include "host/runner/quit_signals.h"
#include "host/runner/short_lived_capture.h"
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
#include <functional>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace kestrum::host;

// How long a command waits for a Kestrum that is just starting.
constexpr int kStartTimeoutMs = 30000;

int finish(const CommandOutcome& outcome)
{
    if (!outcome.data.isEmpty()) {
        std::fwrite(outcome.data.constData(), 1, size_t(outcome.data.size()), stdout);
        std::fflush(stdout);
    }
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

// The preferences are found by these names.
void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Kestrum"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrum"));
}

// A process that only asks the display system (the display list, a
// screenshot with its target named) and ends: no widgets, no main window.
// Qt is given the program name alone: options of ours such as --display
// are also Qt's own.
template <typename Work>
int runWithoutWindows(char** argv, Work work)
{
    int argc = 1;
    QGuiApplication app(argc, argv);
    nameApplication();
    return finish(work());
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

// A command line a Kestrum carries out as soon as it runs, and who hears the outcome.
struct FirstCommand {
    std::optional<CommandLine> command;
    std::function<void(const CommandOutcome&)> done;
};

// The running Kestrum: the application, the main window, and the command
// server on lock (when there is one) until it quits.
int runInstance(int argc, char** argv, const CommandLine& line, const InstancePaths& paths,
                std::unique_ptr<QLockFile> lock, const std::optional<kestrum::platform::BackendChoice>& backend,
                const FirstCommand& first)
{
    if (backend)
        logBackendChoice(*backend);
    QApplication app(argc, argv);
    nameApplication();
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
    // The command this Kestrum was started for (forked by it), carried out first.
    if (first.command) {
        QTimer::singleShot(0, &runner, [&runner, first] {
            kestrum::app::runDetached(
                [](CommandRunner& r, FirstCommand f) -> QCoro::Task<> {
                    const CommandOutcome outcome = co_await r.run(f.command.value());
                    f.done(outcome);
                }(runner, first),
                QStringLiteral("Kestrum: The first command failed"));
        });
    }
    // A screenshot taken by a short-lived process goes on the clipboard here.
    if (line.takeClipboard) {
        QTimer::singleShot(0, &runner, [&runner, line] {
            kestrum::app::runDetached(
                [](CommandRunner& r, CommandLine l) -> QCoro::Task<> {
                    const CommandOutcome outcome = co_await r.run(l);
                    if (!outcome.message.isEmpty())
                        std::fprintf(stderr, "kestrum: %s\n", outcome.message.toLocal8Bit().constData());
                }(runner, line),
                QStringLiteral("Kestrum: Clipboard hand-over failed"));
        });
    }

    // --screen-overlay[=NAME]: the per-screen overlay windows, over every screen
    // or over the one called NAME, for trying them by hand.
    if (line.screenOverlay) {
        const QString name = *line.screenOverlay;
        QTimer::singleShot(0, &app, [name] { kestrum::app::openScreenOverlayWindows(name); });
    }
    return QApplication::exec();
}

// With no Kestrum running, the one a command needs is this very program,
// forked: the child takes the lock, becomes the running Kestrum (its window
// hidden) and carries the command out first; the outcome comes back through
// a pipe. That spares a second program start and the wait to connect to it.
int startInstanceFor(int argc, char** argv, const InstancePaths& paths, const CommandLine& line,
                     const QStringList& arguments, const std::optional<kestrum::platform::BackendChoice>& backend)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return handOver(argc, argv, paths, line, arguments);
    // Nothing has started a thread yet, so the child may go on as it likes.
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return handOver(argc, argv, paths, line, arguments);
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        const int answer = pipeFds[1];
        // Apart from the command's terminal and its output: whatever reads
        // that must not wait for a Kestrum that runs on.
        ::setsid();
        if (const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC); null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
        // The command may have gone (interrupted) before its answer is written.
        std::signal(SIGPIPE, SIG_IGN);
        if (::chdir(QDir::homePath().toLocal8Bit().constData()) != 0) {
            // The home folder is only where the Kestrum waits; any folder does.
        }
        const auto tell = [answer](const CommandOutcome& outcome) {
            const QByteArray bytes = encodeOutcome(outcome);
            for (qsizetype written = 0; written < bytes.size();) {
                const ssize_t n = ::write(answer, bytes.constData() + written, size_t(bytes.size() - written));
                if (n <= 0 && errno != EINTR)
                    break;
                written += n > 0 ? n : 0;
            }
            ::close(answer);
        };
        QString error;
        std::unique_ptr<QLockFile> lock = InstanceServer::acquireLock(paths, &error);
        if (!lock) {
            // Another Kestrum started in the meantime: it carries the command out.
            QCoreApplication app(argc, argv);
            tell(InstanceClient(paths).send(InstanceRequest{arguments, QDir::currentPath()}, kStartTimeoutMs));
            return EXIT_SUCCESS;
        }
        CommandLine own;
        own.noWindow = true;
        // Qt sees the program name alone: the command's options are ours
        // (--display among them is also Qt's).
        return runInstance(1, argv, own, paths, std::move(lock), backend, FirstCommand{line, tell});
    }
    ::close(pipeFds[1]);
    QByteArray answer;
    char buffer[65536];
    while (!answer.contains('\n')) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    ::close(pipeFds[0]);
    const std::optional<CommandOutcome> outcome = decodeOutcome(answer.left(answer.indexOf('\n')));
    if (!outcome)
        return finish(CommandOutcome::failed(QStringLiteral("Kestrum stopped before the command was done")));
    return finish(*outcome);
}

}  // namespace

int main(int argc, char** argv)
{
    returnLargeAllocationsToSystem();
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
    if (line.toStdout && ::isatty(STDOUT_FILENO))
        return finish(CommandOutcome::badArguments(
            QStringLiteral("standard output is a terminal: send the PNG to a file or a pipe")));

    // Without a display there is nothing to capture; Qt runs on the chosen
    // backend's display. A headless Qt (tests) is left as it is.
    std::optional<kestrum::platform::BackendChoice> backend;
    if (!qtRunsHeadless(qEnvironmentVariable("QT_QPA_PLATFORM"))) {
        backend = kestrum::platform::chooseBackend(QProcessEnvironment::systemEnvironment());
        if (!backend->backend)
            return finish(CommandOutcome{backend->exitCode, backend->error, {}, {}});
        if (const QString problem = applyQtPlatform(*backend->backend); !problem.isEmpty())
            return finish(CommandOutcome::failed(problem));
        kestrum::platform::setSessionBackend(*backend->backend);
    }
    if (line.listDisplays)
        return runWithoutWindows(argv, [] { return listDisplays(); });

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
        lock.reset();
        // A shot that needs no pick and no wait is taken here and now: no
        // Kestrum to start first.
        if (line.directCapture() && line.delaySeconds == 0)
            return runWithoutWindows(argv, [&line] { return runShortLivedCapture(line); });
        return startInstanceFor(argc, argv, paths, line, arguments, backend);
    }

    return runInstance(argc, argv, line, paths, std::move(lock), backend, {});
}
