// The capture bench's Wayland mode. Kestrum's display capture of one output
// through screencopy (in process, and as a whole process, wayland_grab_once,
// that writes the PPM grim writes) against `grim -t ppm -o OUTPUT -`, and the
// Screenshot portal path. Medians and spreads over the runs.
#include "capture_bench_wayland.h"

#include "bench_scene.h"
#include "capture_command_wayland.h"
#include "platform/session.h"
#include "run_stats.h"
#include "wayland_capture_path.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace kestrum::bench {

namespace {

using namespace platform;
using namespace platform::wayland;

// The same name selects the output everywhere: in the platform's screen list, among Qt's screens
// and on the command lines of grim and wayland_grab_once.
const QString kOutput = QStringLiteral("HEADLESS-1");
constexpr int kRuns = 41;
constexpr int kPortalRuns = 11;
constexpr int kCommandRuns = 11;

// Runs a program to its end, its standard output into a file: not a pipe,
// whose reading in 64 KiB turns would add the same wait to every program
// timed and hide what differs. False when it failed.
bool runProcess(const QString& program, const QStringList& arguments, const QString& outputFile)
{
    QProcess process;
    process.setStandardOutputFile(outputFile, QIODevice::Truncate);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    // The wait ends after 30 seconds, and it also returns false when the program could not be
    // started. The exit status and code mean something only after a finished run, hence the order
    // of the tests.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A file that cannot be opened and an empty one give the same empty result; the caller treats both
// as a failed grab.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Desktop-like content full screen on the output, so that every path copies
// a real picture.
class SceneWindow : public QRasterWindow {
public:
    SceneWindow(QScreen* screen, QImage image) : image_(std::move(image))
    {
        // The screen is chosen before the window is shown, since a Wayland client cannot move
        // itself to another output by coordinates; the full screen request names the output.
        setScreen(screen);
        setGeometry(screen->geometry());
        showFullScreen();
    }

protected:
    // The target is the window's size in logical units while the image has the output's native
    // pixels. On an output scaled by 2, a 960x540 window thus shows a 1920x1080 image pixel for
    // pixel.
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(QRect(QPoint(), size()), image_); }

private:
    QImage image_;
};

// Tests the condition before the deadline, so it is evaluated at least once. Processing events in
// between lets the window be configured and painted.
template <typename Pred>
bool waitUntil(Pred done, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace

// Returns the exit code for main: 1 when the setup, a capture or one of the compared programs
// fails, otherwise 0. A missing portal or missing command binaries only shorten the report.
int runWaylandCaptureBench(int argc, char** argv)
{
    // The capture log lines would drown the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtInfoMsg && type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    // The backend and the Qt platform are both settled before the application object and the
    // capture paths are created, because Qt reads the variable during construction.
    setSessionBackend(Backend::Wayland);
    qputenv("QT_QPA_PLATFORM", "wayland");
    QGuiApplication app(argc, argv);
    // The optional arguments are the run counts for screencopy and processes, for the portal and
    // for the whole command, in that order. atoi gives 0 for text that is no number, and max
    // raises that to 1, so the statistics always have a sample.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kRuns;
    const int portalRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : kPortalRuns;
    const int commandRuns = argc > 3 ? std::max(1, std::atoi(argv[3])) : kCommandRuns;

    WaylandCapturePath screencopy(QStringLiteral("screencopy"));
    // The output is looked up twice: the platform's screen gives the display id and the native
    // size, Qt's gives the place for the window. Both are needed.
    const std::optional<Screen> screen = screencopy.screenNamed(kOutput);
    QScreen* qscreen = nullptr;
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == kOutput)
            qscreen = s;
    if (!screen || !qscreen) {
        std::fprintf(stderr, "capture_bench: the compositor has no output %s (run it in scripts/wayland-rig exec)\n",
                     qPrintable(kOutput));
        return 1;
    }
    const QSize pixels = screen->nativeGeometry.size();
    const QImage content = scene(pixels);
    SceneWindow window(qscreen, content);

    const ContentFilter display = ContentFilter::display(screen->displayId);
    CaptureConfiguration noPointer;
    noPointer.showsCursor = false;
    // Waits until a capture has the full native size and matches near two opposite corners, at
    // (100, 100) and (1820, 980) for 1920x1080. A window not yet full screen or not yet painted
    // fails this, so timing starts with the real picture on the output.
    const bool shown = waitUntil([&] {
        const Result<QImage> image = screencopy.capturer().capture(display, noPointer);
        return image && image->size() == pixels && image->pixel(100, 100) == content.pixel(100, 100)
               && image->pixel(pixels.width() - 100, pixels.height() - 100)
                      == content.pixel(pixels.width() - 100, pixels.height() - 100);
    });
    if (!shown) {
        std::fprintf(stderr, "capture_bench: the bench picture did not show on %s\n", qPrintable(kOutput));
        return 1;
    }

    std::printf("Wayland capture benchmark: output %s (%dx%d), milliseconds\n\n", qPrintable(kOutput), pixels.width(),
                pixels.height());
    bool failed = false;
    // Shared by all in-process timings, so each path passes the same checks. A failure does not
    // stop the runs: the first one is printed, later ones stay silent, and the flag turns the exit
    // code into 1 at the end.
    const auto capture = [&](WaylandCapturePath& path, bool pointer) {
        CaptureConfiguration configuration;
        configuration.showsCursor = pointer;
        const Result<QImage> image = path.capturer().capture(display, configuration);
        if (!image || image->size() != pixels) {
            if (!failed)
                std::fprintf(stderr, "capture_bench: %s\n",
                             image ? "the capture has the wrong size" : qPrintable(image.error().message));
            failed = true;
        }
    };
    const RunStats inProcess = timeRuns(runs, [&] { capture(screencopy, false); });
    const RunStats withPointer = timeRuns(runs, [&] { capture(screencopy, true); });

    // Whole processes: grim; the same grab by Kestrum's platform in a process
    // that loads only what the platform needs; and, for scale, the start of
    // the kestrum binary alone (all its libraries loaded, nothing captured).
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath());
    // Holds the output of both programs and is deleted with its contents when this function
    // returns.
    const QTemporaryDir folder(QDir(runtime).filePath(QStringLiteral("bench-XXXXXX")));
    const QString grimFile = folder.filePath(QStringLiteral("grim.ppm"));
    const QString ownFile = folder.filePath(QStringLiteral("kestrum.ppm"));
    bool ran = true;
    const RunStats grim = timeRuns(runs, [&] {
        const QStringList arguments{QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-o"), kOutput,
                                    QStringLiteral("-")};
        // The &= still runs the program after an earlier failure, and one failed run is enough to
        // reject the comparison below.
        ran &= runProcess(QStringLiteral("grim"), arguments, grimFile);
    });
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString kestrum = binDir + QStringLiteral("/../bin/kestrum");
    const RunStats ownProcess =
        timeRuns(runs, [&] { ran &= runProcess(binDir + QStringLiteral("/wayland_grab_once"), {kOutput}, ownFile); });
    // Kept apart from ran: if the kestrum binary cannot be started, only its line is left out of
    // the report.
    bool started = true;
    const RunStats kestrumStart = timeRuns(runs, [&] {
        started &= runProcess(kestrum, {QStringLiteral("--version")}, QProcess::nullDevice());
    });
    // Read after the timing, so the reading is not measured. Each run truncated its file, so these
    // are the pictures of the last runs.
    const QByteArray grimBytes = contentsOf(grimFile);
    const QByteArray ownBytes = contentsOf(ownFile);
    if (!ran || grimBytes.isEmpty() || ownBytes.isEmpty()) {
        std::fprintf(stderr, "capture_bench: grim or wayland_grab_once failed\n");
        return 1;
    }

    std::printf("Screencopy (the compositor copies its next frame into shared memory):\n");
    printStats("Kestrum capture, in process", inProcess);
    printStats("Kestrum capture with the pointer, in process", withPointer);
    printStats("grim -t ppm -o HEADLESS-1 - (whole process)", grim);
    printStats("wayland_grab_once HEADLESS-1 (whole process)", ownProcess);
    if (started)
        printStats("kestrum --version (whole process: start only)", kestrumStart);
    // Ratios of medians: 12 ms against 10 ms for grim prints 1.20x, just within the goal. The goal
    // is only printed and does not affect the exit code, nor does a difference between the two
    // files.
    std::printf("  in process / grim: %.2fx (goal <= 1.2x); whole process / grim: %.2fx\n",
                inProcess.median / grim.median, ownProcess.median / grim.median);
    std::printf("  the two PPMs are %s (%lld bytes)\n\n",
                ownBytes == grimBytes ? "byte for byte the same" : "different", (long long)grimBytes.size());

    WaylandCapturePath portal(QStringLiteral("portal"));
    if (!portal.capturer().canCapture()) {
        std::printf("Screenshot portal: not available: %s\n", qPrintable(portal.capturer().unavailableReason()));
    } else {
        // Uses the same filter and expected size as screencopy, so a portal picture not cut to
        // exactly this output counts as a failure.
        const RunStats throughPortal = timeRuns(portalRuns, [&] { capture(portal, false); });
        std::printf("Screenshot portal (KESTRUM_WAYLAND_CAPTURE=portal, whole layout, cut):\n");
        printStats("Kestrum capture, in process", throughPortal);
        std::printf("  portal / screencopy, in process: %.1fx\n", throughPortal.median / inProcess.median);
    }

    // Last: the overlays leave the bench's own window no longer full screen.
    const QString pointer = binDir + QStringLiteral("/../tests/support/wayland/wl_virtual_pointer");
    if (!QFile::exists(kestrum) || !QFile::exists(pointer)) {
        std::printf("\nThe kestrum command: not timed (build the kestrum and wl_virtual_pointer targets)\n");
    } else {
        // The figures are printed before the error is looked at, so whatever was measured still
        // appears when the command failed.
        const CommandFigures command = timeCaptureCommand(kestrum, pointer, kOutput, commandRuns);
        std::printf("\nThe whole `kestrum capture display --save FILE` command (a pick: clicked once the\n"
                    "overlays are full screen; the running instance carries it out; screencopy):\n");
        printStats("started -> overlays full screen on every output", command.toOverlays);
        printStats("overlays shown -> ended (click, PNG, saved)", command.afterClick);
        printStats("whole command", command.whole);
        if (!command.error.isEmpty()) {
            std::fprintf(stderr, "capture_bench: %s\n", qPrintable(command.error));
            failed = true;
        }
    }
    return failed ? 1 : 0;
}

}  // namespace kestrum::bench
