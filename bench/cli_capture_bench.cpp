// The command line's screenshots timed in the Wayland rig (see
// cli_capture.cmake): with Kestrum running and with none.

#include "capture_command_wayland.h"
#include "run_stats.h"
#include "sway_views.h"

#include "host/runner/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace kestrum::bench;

namespace {

constexpr int kTimeoutMs = 30000;
// The same name picks the output to click in the warm runs and goes to --display in the cold ones.
const QString kOutput = QStringLiteral("HEADLESS-1");

// Returns the exit code, or -1 when the command did not start or has not ended after 30 s. In the
// latter case the QProcess destructor kills it on the way out.
int runToEnd(const QString& kestrum, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(kestrum, arguments);
    if (!process.waitForFinished(kTimeoutMs))
        return -1;
    return process.exitCode();
}

// Until no Kestrum holds the instance lock and none shows a window: the
// next run starts cold.
bool waitNoneRunning(const QString& kestrum, const QProcessEnvironment& env, const kestrum::host::InstancePaths& paths)
{
    // The result is ignored, because quit may well find no instance to end; the loop below decides
    // whether one is left.
    runToEnd(kestrum, {QStringLiteral("quit")}, env);
    const kestrum::host::InstanceClient client(paths);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kTimeoutMs) {
        const auto views = swayViewsOf({.appId = QStringLiteral("kestrum")});
        // Both signs are needed, as the lock and the windows need not go at the same moment. A
        // tree that could not be read counts as not yet gone.
        if (!client.instanceRunning() && views && views->views == 0)
            return true;
        QThread::msleep(5);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Without an argument there are 10 runs; text that is not a number reads as 0 and becomes 1.
    // Each series makes one run more than this and leaves the first out.
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 10;
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString kestrum = binDir + QStringLiteral("/../bin/kestrum");
    const QString pointer = binDir + QStringLiteral("/../tests/support/wayland/wl_virtual_pointer");
    // The first variable leads to the compositor, the second to sway's own socket, where its
    // window tree can be asked for.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("SWAYSOCK")) {
        std::fprintf(stderr, "cli_capture_bench: run it in the Wayland rig (scripts/wayland-rig exec)\n");
        return 1;
    }
    bool failed = false;

    // With Kestrum running: a pick, as today's commands.
    const CommandFigures warm = timeCaptureCommand(kestrum, pointer, kOutput, runs);
    std::printf("With Kestrum running, `kestrum capture display --save FILE` (a pick on %s):\n", qPrintable(kOutput));
    printStats("started -> overlays full screen on every output", warm.toOverlays);
    printStats("click -> ended (PNG saved)", warm.afterClick);
    // The figures are printed even after an error. The flag then keeps both cold series from
    // starting and makes the exit status 1.
    if (!warm.error.isEmpty()) {
        std::fprintf(stderr, "cli_capture_bench: %s\n", qPrintable(warm.error));
        failed = true;
    }

    // The cold series get a home of their own, apart from the one the warm runs used and removed.
    const QTemporaryDir home;
    const QString runtime = home.filePath(QStringLiteral(".runtime"));
    QDir().mkpath(runtime);
    // A runtime directory is expected to be open to its owner alone, while mkpath leaves the mode
    // to the umask.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QProcessEnvironment env = homeEnvironment(home.path());
    // The lock has to be looked for in the runtime directory that env gives the commands. An
    // absolute display such as /run/user/1000/wayland-1 is cut to wayland-1, so both spellings
    // lead to the same name.
    const kestrum::host::InstancePaths lock = kestrum::host::InstancePaths::forDisplay(
        runtime, QFileInfo(qEnvironmentVariable("WAYLAND_DISPLAY")).fileName());

    // With none running: the command starts Kestrum in the background,
    // which shows the overlays.
    std::vector<double> coldOverlays;
    // Run 0 is timed but not recorded, which keeps the costs of a first start, such as reading the
    // program from disk, out of the figures.
    for (int run = 0; run <= runs && !failed; ++run) {
        if (!waitNoneRunning(kestrum, env, lock)) {
            std::fprintf(stderr, "cli_capture_bench: Kestrum did not go away between runs\n");
            failed = true;
            break;
        }
        QProcess command;
        command.setProcessEnvironment(env);
        command.setStandardOutputFile(QProcess::nullDevice());
        command.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        command.start(kestrum, {QStringLiteral("capture"), QStringLiteral("area"), QStringLiteral("--no-window")});
        bool shown = false;
        while (!shown && clock.elapsed() < kTimeoutMs) {
            const auto views = swayViewsOf({.appId = QStringLiteral("kestrum")});
            shown = views && !views->outputs.isEmpty() && views->fullScreenOutputs == views->outputs.size();
            // The pause is skipped once the overlays are there, so it adds nothing to the time
            // taken below.
            if (!shown)
                QThread::msleep(1);
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        if (!shown) {
            std::fprintf(stderr, "cli_capture_bench: the overlays of a cold start did not show\n");
            failed = true;
        }
        if (run > 0)
            coldOverlays.push_back(ms);
        // No pick is made in this series: the instance is told to quit with its overlays still up,
        // and the command then gets up to 30 s to end.
        runToEnd(kestrum, {QStringLiteral("quit")}, env);
        command.waitForFinished(kTimeoutMs);
    }

    // With none running and no pick: a short-lived process takes the shot.
    std::vector<double> coldDisplay;
    for (int run = 0; run <= runs && !failed; ++run) {
        if (!waitNoneRunning(kestrum, env, lock)) {
            std::fprintf(stderr, "cli_capture_bench: Kestrum did not go away between runs\n");
            failed = true;
            break;
        }
        // Each run has a file name of its own, so the check for the file cannot be met by an
        // earlier run's picture.
        const QString file = home.filePath(QStringLiteral("cold-%1.png").arg(run));
        QElapsedTimer clock;
        clock.start();
        // Naming the output replaces the click, so the command can be run straight to its end and
        // the time covers the start, the shot and the saved PNG.
        const int status = runToEnd(
            kestrum, {QStringLiteral("capture"), QStringLiteral("display"), QStringLiteral("--display"), kOutput,
                      QStringLiteral("--save"), file},
            env);
        const double ms = clock.nsecsElapsed() / 1e6;
        if (status != 0 || !QFile::exists(file)) {
            std::fprintf(stderr, "cli_capture_bench: the cold display shot did not save %s\n", qPrintable(file));
            failed = true;
        }
        if (run > 0)
            coldDisplay.push_back(ms);
    }
    // Whatever still runs is ended before home removes the directory it lives in. A failure here
    // does not change the report.
    waitNoneRunning(kestrum, env, lock);

    std::printf("With no Kestrum running:\n");
    // After a failure these series can hold fewer runs than asked for, or none; the exit status
    // tells.
    printStats("`kestrum capture area` started -> overlays on every output", statsOf(coldOverlays));
    printStats("`kestrum capture display --display NAME --save FILE`", statsOf(coldDisplay));
    return failed ? 1 : 0;
}
