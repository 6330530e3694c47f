/*
 * Records a moving window with two tools for each preset and prints a table row for either.
 * runWaylandRecordingBench sets up the test portal backend over the session bus, starts the given
 * program again as a child, then starts the cast source itself and records that with
 * gst-launch-1.0. recordWaylandChild is the child's side. The one line it writes to stdout is read
 * back by the parent's sscanf, so the two formats have to change together.
 */
#include "recording_bench_wayland.h"

#include "child_run.h"
#include "host/capture/capture_engine.h"
#include "platform/wayland/wayland_platform.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <thread>

namespace kestrum::bench {

namespace {

using Clock = std::chrono::steady_clock;
// The size goes to both sources, through ResizeWindows and as the cast source's arguments. kRate
// reaches just the engine's configuration and the printed heading.
constexpr int kWidth = 1920, kHeight = 1080, kRate = 30;

// Blocks for up to 30 s until the backend answers. The C++ type inside each QVariant decides the
// D-Bus signature, which is why callers write uint(kWidth) rather than passing an int.
bool control(const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kestrum.test.PortalBackend"), QStringLiteral("/org/kestrum/test/PortalBackend"),
        QStringLiteral("org.kestrum.test.PortalBackend"), method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 30000);
    // A timeout or an absent service also arrives here as an error message, so true means that the
    // method has really replied.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "test portal backend %s: %s\n", qPrintable(method), qPrintable(reply.errorMessage()));
        return false;
    }
    return true;
}

// Found relative to the running executable, so the bench can be started from any working
// directory.
QString castSource()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tests/support/wayland/test_cast_source"));
}

// The id of the PipeWire node of that name, once it shows (0 if it never does).
uint32_t nodeNamed(const QString& name)
{
    // The limit is checked between dumps only: a pw-dump started after 9.9 s may still take its
    // own 10 s.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        QProcess dump;
        dump.start(QStringLiteral("pw-dump"), {});
        dump.waitForFinished(10000);
        // A dump that failed or was cut short parses to an empty array, which just leads to
        // another try.
        for (const QJsonValue& o : QJsonDocument::fromJson(dump.readAllStandardOutput()).array()) {
            const QJsonObject object = o.toObject();
            if (object.value("info").toObject().value("props").toObject().value("node.name").toString() == name)
                return uint32_t(object.value("id").toInt());
        }
        QThread::msleep(100);
    }
    return 0;
}

// A cpuRatio of 0 leaves its column blank, and without knowsDrops the drop column reads n/a.
void printRow(const char* tool, const QString& preset, const Figures& f, double cpuRatio, bool knowsDrops)
{
    std::printf("| %-9s | %-9s | %4dx%-4d | %5lld | %5s | %6.2f | %6.1f | %5s | %6.0f -> %6.0f (max %6.0f) | %7.1f |\n",
                tool, qPrintable(preset), kWidth, kHeight, f.kept,
                knowsDrops ? qPrintable(QString::number(f.dropped)) : "n/a",
                f.seconds > 0 ? f.kept / f.seconds : 0.0, f.cpu,
                cpuRatio > 0 ? qPrintable(QString::number(cpuRatio, 'f', 2)) : "", f.rssStartMb, f.rssEndMb,
                f.rssMaxMb, f.fileMb);
    std::fflush(stdout);
}

}  // namespace

// Exits with 3 when no window was picked and 1 when the capture did not start. Messages go to
// stderr, because the parent parses stdout from its first character.
int recordWaylandChild(const QString& path, int seconds, const QString& preset)
{
    auto platform = platform::wayland::createPlatform();
    const platform::WindowPickOutcome picked = platform->windowPicker().pick(platform::PickPurpose::recording);
    if (picked.status != platform::WindowPickOutcome::Status::picked) {
        std::fprintf(stderr, "no window picked: %s\n", qPrintable(picked.message));
        return 3;
    }
    host::StreamConfiguration configuration;
    configuration.size = picked.image.size();
    configuration.frameRate = kRate;
    configuration.showsCursor = true;
    host::VideoEncoderSettings settings;
    // "auto": what a recording of the application chooses on this machine.
    if (preset != QLatin1String("auto"))
        settings.preset = preset;
    host::CaptureEngine engine(platform, settings);
    // Taken before startCapture, so the time needed to start is part of `seconds`: if starting
    // takes 0.5 s of 10, about 9.5 s are recorded.
    const auto begin = Clock::now();
    if (auto started = engine.startCapture(configuration, platform::ContentFilter::window(picked.windowId), path);
        !started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error().message));
        return 1;
    }
    std::this_thread::sleep_until(begin + std::chrono::seconds(seconds));
    engine.stopCapture();
    // Read after the stop. The duration printed with the counts also includes the time stopCapture
    // took.
    const auto s = engine.statistics();
    std::printf("%lld %lld %.3f\n", static_cast<long long>(s.framesCaptured), static_cast<long long>(s.framesDropped),
                std::chrono::duration<double>(Clock::now() - begin).count());
    return 0;
}

// Gives up with 1 at the first failed setup step, leaving the remaining presets out. Both rows of
// a preset are printed together at its end, since the ratio needs the CPU time of both tools.
int runWaylandRecordingBench(const QString& program, const QStringList& presets, int seconds)
{
    QTemporaryDir dir;
    std::printf("Window stream %dx%d at %d frames a second from the test ScreenCast backend (test_cast_source, "
                "blocks sliding every frame), %d s each\n",
                kWidth, kHeight, kRate, seconds);
    std::printf("| tool      | preset    | size      | kept  | drop  | fps    | CPU s  | ratio | RSS MB start -> end (max)   | file MB |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const QString& preset : presets) {
        // Kestrum: the window picked through the portal, as `kestrum record window`.
        if (!control(QStringLiteral("Reset")) || !control(QStringLiteral("SetWindowSource"), {castSource()}) ||
            !control(QStringLiteral("SetWindowMotion"), {true}) ||
            !control(QStringLiteral("ResizeWindows"), {uint(kWidth), uint(kHeight)}))
            return 1;
        const QString ours = dir.filePath(QStringLiteral("kestrum.mp4"));
        Figures k = runChild({program.toStdString(), "--record-wayland", ours.toStdString(), std::to_string(seconds),
                              preset.toStdString()},
                             ours, seconds, [](Figures& f, const std::string& out) {
                                 std::sscanf(out.c_str(), "%lld %lld %lf", &f.kept, &f.dropped, &f.seconds);
                             });
        control(QStringLiteral("Reset"));

        // gst-launch: the same source program, the same size, rate and motion.
        QProcess source;
        // The same string names the node when the source starts, finds it in pw-dump and becomes
        // gst's target-object.
        const QString node = QStringLiteral("kestrum-bench-cast");
        source.start(castSource(), {node, QString::number(kWidth), QString::number(kHeight), QStringLiteral("moving")});
        if (!source.waitForStarted(10000))
            return 1;
        // Only whether the node exists matters here; gst-launch must not start before its target
        // is there.
        if (nodeNamed(node) == 0) {
            std::printf("the bench's cast source never showed in PipeWire\n");
            return 1;
        }
        const QString theirs = dir.filePath(QStringLiteral("gst.mp4"));
        const QString x264 = QStringLiteral("x264enc speed-preset=%1 pass=qual quantizer=21 key-int-max=10 threads=4")
                                 .arg(preset == QLatin1String("auto") ? QStringLiteral("veryfast") : preset);
        // By name: Debian 12's pipewiresrc never links to a node given by its id (path=).
        std::vector<std::string> gst = {"gst-launch-1.0", "-q", "-e", "pipewiresrc",
                                        "target-object=" + node.toStdString(), "!", "videoconvert", "!"};
        // No shell splits this command line, so every property has to become an argument of its
        // own.
        for (const QString& part : x264.split(QLatin1Char(' ')))
            gst.push_back(part.toStdString());
        for (const char* part : {"!", "video/x-h264,profile=high", "!", "mp4mux", "!"})
            gst.push_back(part);
        gst.push_back("filesink");
        gst.push_back("location=" + theirs.toStdString());
        // With -e an interrupt ends the stream properly, which mp4mux needs to complete its file.
        // The empty parser leaves kept and seconds to be set below.
        Figures g = runChild(gst, theirs, seconds, [](Figures&, const std::string&) {}, seconds);
        // Closes the source's standard input and gives it 10 s to leave; the QProcess destructor
        // kills it if it still runs.
        source.closeWriteChannel();
        source.waitForFinished(10000);
        // gst-launch reports no counts, so the frames are counted in the file and divided by the
        // nominal time: 300 packets in 10 s give 30.00.
        g.kept = videoPackets(theirs);
        g.seconds = seconds;
        // Kestrum's CPU time over gst's: 6 s against 4 s prints 1.50.
        printRow("kestrum", preset, k, g.cpu > 0 ? k.cpu / g.cpu : 0, true);
        printRow("gst x264", preset, g, 0, false);
        QFile::remove(ours);
        QFile::remove(theirs);
    }
    return 0;
}

}  // namespace kestrum::bench
