/*
 * Follows the resident memory of a running Kestrum through repeated full-screen captures, to show
 * whether it climbs from one to the next. runCaptureMemory starts the application in the X rig,
 * takes a settled idle reading as the base, then drives each capture through the main button and a
 * click on the monitor. Each reading is printed with its difference from that base. Settled
 * readings before and after the captures come from settledMiB, those in between are taken at once.
 */
#include "editor_memory.h"

#include "process_memory.h"

#include "support/qt_wait.h"
#include "support/rig/kestrum_session.h"
#include "support/rig/main_window.h"
#include "support/rig/overlay_probe.h"
#include "support/rig/rig_screens.h"
#include "support/rig/x11_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cmath>
#include <cstdio>

namespace kestrum::bench {

namespace {

namespace rig = kestrum::test::rig;

constexpr int kCaptures = 20;

// The application's resident memory once it has stopped moving: readings
// half a second apart that agree to a tenth of a MiB, or the last of 30 s.
double settledMiB(const QString& pid)
{
    // No reading is near -1, so the first one cannot pass as settled and at least two are taken.
    double last = -1;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        const double now = residentMemory(pid).value_or(ResidentMemory{}).currentMiB;
        if (std::abs(now - last) < 0.1)
            return now;
        last = now;
        QElapsedTimer pause;
        pause.start();
        // Events are handled during the pause, so objects in this process that depend on the event
        // loop are not held up.
        while (pause.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return last;
}

}  // namespace

int runCaptureMemory()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "Capture memory: needs the X rig (source scripts/x-rig && rig_start)\n");
        return 1;
    }
    const QString binary = qEnvironmentVariableIsSet("KESTRUM_BINARY_DIR")
                               ? QString()
                               : QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/kestrum");
    test::KestrumSession session(binary);
    // The preference is set before the start so that the application comes up in this mode, where
    // one click on a monitor makes the pick.
    session.setPreference(QStringLiteral("capture_mode"), QStringLiteral("fullscreen"));
    test::KestrumProcess& app = session.start();
    rig::MainWindow window;
    const platform::Screen prim = rig::screen(QStringLiteral("Prim"));
    const platform::Screen top = rig::screen(QStringLiteral("Top"));
    // On the Top monitor, so that the captured one shows no window of ours.
    if (!window.waitShown() || !window.moveTo(top.nativeGeometry.topLeft() + QPoint(40, 40)) ||
        !window.waitSettled()) {
        std::fprintf(stderr, "Capture memory: the main window did not show\n");
        return 1;
    }
    const QString pid = QString::number(app.processId());
    const double idle = settledMiB(pid);
    std::printf("Capture memory: %d captures of the %dx%d monitor by the application (pid %s)\n", kCaptures,
                prim.nativeGeometry.width(), prim.nativeGeometry.height(), qPrintable(pid));
    std::printf("  %-30s RSS %7.1f MiB\n", "window shown, idle", idle);
    for (int n = 1; n <= kCaptures; ++n) {
        // The success notice has the same text for each capture, so the log is cleared first;
        // otherwise an earlier notice could end the wait below.
        app.forgetLog();
        window.pressMainButton();
        if (!test::waitForAppOverlays(3)) {
            std::fprintf(stderr, "Capture memory: capture %d showed no pick overlays\n", n);
            return 1;
        }
        rig::click(prim.nativeGeometry.center());
        if (!app.waitForLine(QStringLiteral("NoticeBar: success notice: ")) || !test::waitForAppOverlaysGone()) {
            std::fprintf(stderr, "Capture memory: capture %d did not finish\n", n);
            return 1;
        }
        // This is read without settling, so it can include memory that is released a little later.
        // With 120.0 MiB idle, a reading of 151.5 prints as +31.5.
        const double now = residentMemory(pid).value_or(ResidentMemory{}).currentMiB;
        std::printf("  after capture %-16d RSS %7.1f MiB (%+6.1f)\n", n, now, now - idle);
        std::fflush(stdout);
    }
    // Idle: what the application lets go a while after a capture (spare
    // grab buffers) has gone too.
    QElapsedTimer idling;
    // settledMiB stops at the first two readings that agree, which could be a plateau before a
    // delayed release. The fixed 10 s let that release happen first.
    idling.start();
    while (idling.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double after = settledMiB(pid);
    std::printf("  %-30s RSS %7.1f MiB (%+6.1f)\n", "idle after the captures", after, after - idle);
    // What glibc would still give back on asking: the freed memory it keeps.
    if (qEnvironmentVariableIsSet("KESTRUM_BENCH_TRIM_PROBE")) {
        // execute blocks until gdb has ended, so the next reading comes after the trim and not
        // while the application is stopped.
        QProcess::execute(QStringLiteral("gdb"), {"-p", pid, "-batch", "-ex", "call (int)malloc_trim(0)"});
        const double trimmed = settledMiB(pid);
        std::printf("  %-30s RSS %7.1f MiB (%+6.1f)\n", "after malloc_trim from gdb", trimmed, trimmed - idle);
    }
    const std::optional<ResidentMemory> last = residentMemory(pid);
    std::printf("  %-30s RSS %7.1f MiB, peak %.1f MiB\n", "at the end", last ? last->currentMiB : 0.0,
                last ? last->peakMiB : 0.0);
    return 0;
}

}  // namespace kestrum::bench
