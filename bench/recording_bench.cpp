// Prints, for each kind of content, frames kept and dropped, real frames per
// second, CPU time, memory, file size, the video's duration against the time
// recorded and the SSIM of its last (still) frame against what the screen
// showed, of a Kestrum recording and of an ffmpeg x11grab recording of the
// same display; with --wayland, of a Kestrum and a gst-launch recording of the
// same test window stream. See recording.cmake.
#include "child_run.h"
#include "host/capture/capture_engine.h"
#include "recorded_file.h"
#include "recording_bench_wayland.h"
#include "recording_painter.h"
#include "platform/x11/x11_platform.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace kestrum;
using bench::Content;
using bench::ContentPainter;
using bench::Figures;
using bench::runChild;
using Clock = std::chrono::steady_clock;

namespace {

// The end of each recording shows a still picture this long, for the SSIM.
constexpr auto kStillEnd = std::chrono::milliseconds(1500);

// The engine logs one line right before its clock starts (the file's time
// zero) and one right before it takes the moment of the stop: between the
// two lies the time the file has to last.
struct EngineMoments {
    std::atomic<Clock::rep> started{0}, stopping{0};
    QtMessageHandler next = nullptr;
};

EngineMoments& engineMoments()
{
    static EngineMoments moments;
    return moments;
}

void noteEngineMoments(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    EngineMoments& moments = engineMoments();
    if (message == QLatin1String("Writing session started"))
        moments.started = Clock::now().time_since_epoch().count();
    else if (message == QLatin1String("Stopping capture"))
        moments.stopping = Clock::now().time_since_epoch().count();
    if (moments.next)
        moments.next(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Child mode: records display `displayId` for `seconds` and prints frames
// kept and dropped, the time recorded and the encoder's preset at the start
// and at the end.
int recordChild(const QString& path, uint32_t displayId, int seconds, const QString& preset)
{
    engineMoments().next = qInstallMessageHandler(noteEngineMoments);
    auto platform = platform::x11::createPlatform();
    const platform::ScreenList screens = platform->screens().screens();
    const platform::Screen* screen = screens.byDisplayId(displayId);
    if (!screen)
        return 3;
    host::StreamConfiguration configuration;
    configuration.size = screen->nativeGeometry.size();
    configuration.frameRate = 30;
    host::VideoEncoderSettings settings;
    // "auto": what a recording of the application chooses on this machine.
    if (preset != QLatin1String("auto"))
        settings.preset = preset;
    host::CaptureEngine engine(platform, settings);
    const auto begin = Clock::now();
    if (!engine.startCapture(configuration, platform::ContentFilter::display(displayId), path))
        return 1;
    const QString startPreset = engine.encoderPreset();
    std::this_thread::sleep_until(begin + std::chrono::seconds(seconds));
    const QString endPreset = engine.encoderPreset();
    engine.stopCapture();
    const auto s = engine.statistics();
    const EngineMoments& moments = engineMoments();
    const double wall = double(moments.stopping - moments.started) * Clock::period::num / Clock::period::den;
    std::printf("%lld %lld %.3f %s %s\n", static_cast<long long>(s.framesCaptured),
                static_cast<long long>(s.framesDropped), moments.started && moments.stopping ? wall : 0.0,
                qPrintable(startPreset), qPrintable(endPreset));
    return 0;
}

struct Row {
    Row(QString tool, QString preset, QString endPreset, Content content, QSize size)
        : tool(std::move(tool)), preset(std::move(preset)), endPreset(std::move(endPreset)), content(content),
          size(size)
    {
    }
    QString tool, preset, endPreset;
    Content content;
    QSize size;
    Figures figures;
    double cpuRatio = 0, sizeRatio = 0;
    bench::RecordedFile file;
    bench::Ssim ssim;
};

void printHeader()
{
    std::printf("| tool    | preset              | at end    | content        | size      | kept  | drop  | fps    | moving fps | "
                "CPU s  | ratio | RSS MB start -> end (max)   | file MB | size ratio | video s | wall s | lasts | "
                "SSIM Y | SSIM RGB |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
}

QString figure(double value, int decimals)
{
    return value > 0 ? QString::number(value, 'f', decimals) : QString();
}

void printRow(const Row& r)
{
    const Figures& f = r.figures;
    // The last frame lasts until the stop: the video is as long as the time recorded.
    const bool lasts = f.seconds > 0 && std::abs(r.file.videoSeconds - f.seconds) <= 0.01 * f.seconds;
    // Frames while the content moved (before its still end, which a recorder
    // that reads only what changed takes as one frame), per second.
    const double moving = r.file.videoSeconds - std::chrono::duration<double>(kStillEnd).count();
    const auto movingFrames = std::count_if(r.file.times.begin(), r.file.times.end(), [&](double t) { return t < moving; });
    const double movingFps = moving > 0 ? double(movingFrames) / moving : 0.0;
    // Padded by characters: the arrow takes more than one byte.
    std::printf("| %-7s | %s | %-9s | %-14s | %4dx%-4d | %5lld | %5lld | %6.2f | %10.2f | %6.1f | %5s | %6.0f -> %6.0f (max "
                "%6.0f) | %7.1f | %10s | %7.3f | %6.3f | %-5s | %6s | %8s |\n",
                qPrintable(r.tool), qPrintable(r.preset.leftJustified(19)), qPrintable(r.endPreset), bench::name(r.content),
                r.size.width(), r.size.height(), f.kept, f.dropped, f.seconds > 0 ? f.kept / f.seconds : 0.0, movingFps, f.cpu,
                qPrintable(figure(r.cpuRatio, 2)), f.rssStartMb, f.rssEndMb, f.rssMaxMb, f.fileMb,
                qPrintable(figure(r.sizeRatio, 3)), r.file.videoSeconds, f.seconds, lasts ? "yes" : "no",
                qPrintable(r.ssim.valid ? QString::number(r.ssim.y, 'f', 4) : QStringLiteral("?")),
                qPrintable(r.ssim.valid ? QString::number(r.ssim.rgb, 'f', 4) : QStringLiteral("?")));
    std::fflush(stdout);
}

// The first three fields are the averages over 1, 5 and 15 minutes.
QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2) : QString();
}

// "taskset -c 0-N" before a child's command line, with --cores N.
std::vector<std::string> pinned(int cores, std::vector<std::string> argv)
{
    if (cores > 0)
        argv.insert(argv.begin(), {"taskset", "-c", "0-" + std::to_string(cores - 1)});
    return argv;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 6 && std::string(argv[1]) == "--record") {
        QGuiApplication app(argc, argv);
        return recordChild(QString::fromLocal8Bit(argv[2]), uint32_t(std::stoul(argv[3])), std::stoi(argv[4]),
                           QString::fromLocal8Bit(argv[5]));
    }
    if (argc >= 5 && std::string(argv[1]) == "--record-wayland") {
        QGuiApplication app(argc, argv);
        return bench::recordWaylandChild(QString::fromLocal8Bit(argv[2]), std::stoi(argv[3]),
                                         QString::fromLocal8Bit(argv[4]));
    }
    QGuiApplication app(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "--wayland") {
        const QStringList presets = QString::fromLocal8Bit(argc > 2 ? argv[2] : "veryfast").split(',');
        return bench::runWaylandRecordingBench(QString::fromLocal8Bit(argv[0]), presets, argc > 3 ? std::atoi(argv[3]) : 8);
    }
    // --cores N pins both recorders to the first N processors.
    int cores = 0;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--cores" && i + 1 < argc)
            cores = std::atoi(argv[++i]);
        else
            positional.emplace_back(argv[i]);
    }
    const QStringList presets =
        QString::fromStdString(positional.size() > 0 ? positional[0] : std::string("veryfast")).split(',');
    const int seconds = positional.size() > 1 ? std::stoi(positional[1]) : 8;
    QTemporaryDir dir;
    const QByteArray display = qgetenv("DISPLAY");

    std::printf("Load average before: %s (machine: %d cores, shared%s)\n", qPrintable(loadAverage()),
                QThread::idealThreadCount(),
                cores > 0 ? qPrintable(QStringLiteral("; recorders on %1 of them").arg(cores)) : "");
    printHeader();

    QProcess::execute(QStringLiteral("xrandr"), {"--delmonitor", "Bench4K"});
    QProcess::execute(QStringLiteral("xrandr"), {"--setmonitor", "Bench4K", "3840/1016x2160/572+0+0", "none"});
    struct Setup {
        QString monitor;
        Content content;
    };
    const std::vector<Setup> setups = {{"Prim", Content::MovingBox},
                                       {"Prim", Content::ScrollingText},
                                       {"Prim", Content::Noise},
                                       {"Prim", Content::Desktop},
                                       {"Bench4K", Content::ScrollingText}};
    for (const QString& preset : presets) {
        for (const Setup& setup : setups) {
            // The monitor's number and place, from a fresh look at the screens.
            auto platform = platform::x11::createPlatform();
            const platform::ScreenList screens = platform->screens().screens();
            const platform::Screen* screen = nullptr;
            for (const auto& s : screens)
                if (s.name == setup.monitor)
                    screen = &s;
            if (!screen) {
                std::printf("no monitor %s\n", qPrintable(setup.monitor));
                continue;
            }
            const QRect rect = screen->nativeGeometry;
            ContentPainter painter(setup.content, rect);
            if (!painter.waitUntilPainting()) {
                std::printf("the %s content never showed\n", qPrintable(setup.monitor));
                continue;
            }
            // Each recording ends on a still picture, compared with its last frame.
            const auto record = [&](Row& row, const std::vector<std::string>& command, const QString& path,
                                    const std::function<void(Figures&, const std::string&)>& parse) {
                painter.resume();
                painter.holdStill(Clock::now() + std::chrono::seconds(seconds) - kStillEnd);
                row.figures = runChild(pinned(cores, command), path, seconds, parse);
                row.file = bench::readRecording(path);
                row.ssim = bench::ssimOfLastFrame(row.file, painter.stillPicture(), dir.path());
                QFile::remove(path);
            };

            Row k{QStringLiteral("kestrum"), preset, QString(), setup.content, rect.size()};
            const QString ours = dir.filePath(QStringLiteral("kestrum.mp4"));
            QString started;
            record(k,
                   {argv[0], "--record", ours.toStdString(), std::to_string(screen->displayId),
                    std::to_string(seconds), preset.toStdString()},
                   ours, [&](Figures& f, const std::string& out) {
                       char first[32] = "", last[32] = "";
                       std::sscanf(out.c_str(), "%lld %lld %lf %31s %31s", &f.kept, &f.dropped, &f.seconds, first,
                                   last);
                       started = QString::fromLatin1(first);
                       k.endPreset = QString::fromLatin1(last);
                   });
            if (started.isEmpty()) {
                std::printf("Kestrum did not record the %s\n", bench::name(setup.content));
                continue;
            }
            // ffmpeg at the preset Kestrum's encoder started at.
            const QString theirPreset = started;
            if (preset != started)
                k.preset = preset + QStringLiteral("→") + started;
            Row f{QStringLiteral("ffmpeg"), theirPreset, theirPreset, setup.content, rect.size()};
            const QString theirs = dir.filePath(QStringLiteral("ffmpeg.mp4"));
            // The same ceiling as Kestrum's: its own, cut to the level the stream signals.
            const QString maxrate = QString::number(std::min(
                host::maximumBitRate(rect.size()), host::h264LevelFor(host::encodedSize(rect.size()), 30).maxBitRate));
            record(f,
                   {"ffmpeg", "-y", "-loglevel", "error", "-f", "x11grab", "-framerate", "30", "-video_size",
                    QStringLiteral("%1x%2").arg(rect.width()).arg(rect.height()).toStdString(), "-draw_mouse", "1",
                    "-i",
                    QStringLiteral("%1+%2,%3").arg(QString::fromLocal8Bit(display)).arg(rect.x()).arg(rect.y()).toStdString(),
                    "-t", std::to_string(seconds), "-c:v", "libx264", "-preset", theirPreset.toStdString(), "-crf",
                    "21", "-g", "10", "-profile:v", "high", "-pix_fmt", "yuv420p", "-maxrate", maxrate.toStdString(),
                    "-bufsize", maxrate.toStdString(), "-fps_mode", "passthrough", theirs.toStdString()},
                   theirs, [](Figures&, const std::string&) {});
            f.figures.kept = f.file.frames;
            // ffmpeg records what -t asks.
            f.figures.seconds = seconds;
            k.cpuRatio = f.figures.cpu > 0 ? k.figures.cpu / f.figures.cpu : 0;
            k.sizeRatio = f.figures.fileMb > 0 ? k.figures.fileMb / f.figures.fileMb : 0;
            printRow(k);
            printRow(f);
        }
    }
    QProcess::execute(QStringLiteral("xrandr"), {"--delmonitor", "Bench4K"});
    std::printf("Load average after: %s\n", qPrintable(loadAverage()));
    return 0;
}
