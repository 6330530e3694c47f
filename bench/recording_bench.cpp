// Prints, for each kind of content, frames kept and dropped, real frames per
// second, CPU time, memory and file size of a Kestrum recording and of an
// ffmpeg x11grab recording of the same display; with --wayland, of a
// Kestrum and a gst-launch recording of the same test window stream. See
// recording.cmake.
#include "child_run.h"
#include "host/capture/capture_engine.h"
#include "recording_bench_wayland.h"
#include "platform/x11/x11_platform.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

using namespace kestrum;
using bench::Figures;
using bench::runChild;
using bench::videoPackets;
using Clock = std::chrono::steady_clock;

namespace {

enum class Content { MovingBox, ScrollingText, Noise };
const char* name(Content c)
{
    switch (c) {
    case Content::MovingBox: return "moving box";
    case Content::ScrollingText: return "scrolling text";
    case Content::Noise: return "noise";
    }
    return "";
}

// Paints the content into an override-redirect window over rect, 60 times a second.
class ContentPainter {
public:
    ContentPainter(Content content, QRect rect) : content_(content), rect_(rect)
    {
        c_ = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        depth_ = screen->root_depth;
        window_ = xcb_generate_id(c_);
        const uint32_t values[] = {0x303030u, 1u};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, int16_t(rect.x()), int16_t(rect.y()),
                          uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        gc_ = xcb_generate_id(c_);
        uint32_t white = 0xffffffu;
        xcb_create_gc(c_, gc_, window_, XCB_GC_FOREGROUND, &white);
        background_ = xcb_generate_id(c_);
        uint32_t grey = 0x303030u;
        xcb_create_gc(c_, background_, window_, XCB_GC_FOREGROUND, &grey);
        if (content == Content::ScrollingText) {
            QImage text(rect.width(), rect.height() * 2, QImage::Format_RGB32);
            text.fill(Qt::white);
            QPainter p(&text);
            p.setFont(QFont(QStringLiteral("Inter"), 11));
            p.setPen(Qt::black);
            QRandomGenerator random(3);
            const char* words[] = {"capture", "frame", "encoder", "display", "window", "region", "kestrum",
                                   "timestamp", "fragment", "sound", "pixel", "queue"};
            for (int y = 16; y < text.height(); y += 18) {
                QString line;
                while (line.size() * 7 < rect.width())
                    line += QString::fromLatin1(words[random.bounded(12)]) + QLatin1Char(' ');
                p.drawText(8, y, line);
            }
            p.end();
            pixmaps_.push_back(upload(text));
        } else if (content == Content::Noise) {
            QRandomGenerator random(5);
            for (int i = 0; i < 4; ++i) {
                QImage noise(rect.size(), QImage::Format_RGB32);
                random.fillRange(reinterpret_cast<quint32*>(noise.bits()), noise.sizeInBytes() / 4);
                pixmaps_.push_back(upload(noise));
            }
        }
        xcb_map_window(c_, window_);
        xcb_flush(c_);
        thread_ = std::thread([this] { run(); });
    }
    ~ContentPainter()
    {
        stop_ = true;
        thread_.join();
        for (auto p : pixmaps_)
            xcb_free_pixmap(c_, p);
        xcb_destroy_window(c_, window_);
        xcb_flush(c_);
        xcb_disconnect(c_);
    }

    // Returns once the server has shown a few frames of the content (false
    // after 30 s without).
    bool waitUntilPainting() const
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (painted_.load() < 3) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    xcb_pixmap_t upload(const QImage& image)
    {
        const xcb_pixmap_t pixmap = xcb_generate_id(c_);
        xcb_create_pixmap(c_, depth_, pixmap, window_, uint16_t(image.width()), uint16_t(image.height()));
        const int rows = std::max(1, 200000 / (image.width() * 4));
        for (int y = 0; y < image.height(); y += rows) {
            const int n = std::min(rows, image.height() - y);
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc_, uint16_t(image.width()), uint16_t(n), 0,
                          int16_t(y), 0, depth_, uint32_t(n * image.width() * 4), image.constScanLine(y));
        }
        return pixmap;
    }

    void run()
    {
        int frame = 0;
        auto next = Clock::now();
        while (!stop_) {
            const int w = rect_.width(), h = rect_.height();
            if (content_ == Content::MovingBox) {
                xcb_rectangle_t all{0, 0, uint16_t(w), uint16_t(h)};
                xcb_poly_fill_rectangle(c_, window_, background_, 1, &all);
                const int x = (frame * 13) % (w - 200), y = (frame * 7) % (h - 200);
                xcb_rectangle_t box{int16_t(x), int16_t(y), 200, 200};
                xcb_poly_fill_rectangle(c_, window_, gc_, 1, &box);
            } else if (content_ == Content::ScrollingText) {
                const int offset = (frame * 6) % h;
                xcb_copy_area(c_, pixmaps_[0], window_, gc_, 0, int16_t(offset), 0, 0, uint16_t(w), uint16_t(h));
            } else {
                xcb_copy_area(c_, pixmaps_[size_t(frame) % pixmaps_.size()], window_, gc_, 0, 0, 0, 0, uint16_t(w),
                              uint16_t(h));
            }
            std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
            ++frame;
            ++painted_;
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
    }

    Content content_;
    QRect rect_;
    xcb_connection_t* c_ = nullptr;
    uint8_t depth_ = 24;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0, background_ = 0;
    std::vector<xcb_pixmap_t> pixmaps_;
    std::atomic<bool> stop_{false};
    std::atomic<int> painted_{0};
    std::thread thread_;
};

// Child mode: records display `displayId` for `seconds` and prints kept/dropped.
int recordChild(const QString& path, uint32_t displayId, int seconds, const QString& preset)
{
    auto platform = platform::x11::createPlatform();
    const platform::Screen* screen = nullptr;
    const platform::ScreenList screens = platform->screens().screens();
    screen = screens.byDisplayId(displayId);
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
    std::this_thread::sleep_until(begin + std::chrono::seconds(seconds));
    engine.stopCapture();
    const auto s = engine.statistics();
    std::printf("%lld %lld %.3f\n", static_cast<long long>(s.framesCaptured), static_cast<long long>(s.framesDropped),
                std::chrono::duration<double>(Clock::now() - begin).count());
    return 0;
}

void printRow(const char* tool, const QString& preset, Content content, QSize size, const Figures& f,
              double cpuRatio)
{
    std::printf("| %-7s | %-9s | %-14s | %4dx%-4d | %5lld | %5lld | %6.2f | %6.1f | %5s | %6.0f -> %6.0f (max %6.0f) | %7.1f |\n",
                tool, qPrintable(preset), name(content), size.width(), size.height(), f.kept, f.dropped,
                f.seconds > 0 ? f.kept / f.seconds : 0.0, f.cpu,
                cpuRatio > 0 ? qPrintable(QString::number(cpuRatio, 'f', 2)) : "", f.rssStartMb, f.rssEndMb,
                f.rssMaxMb, f.fileMb);
    std::fflush(stdout);
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2) : QString();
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
    const QStringList presets = QString::fromLocal8Bit(argc > 1 ? argv[1] : "veryfast").split(',');
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 8;
    QTemporaryDir dir;
    const QByteArray display = qgetenv("DISPLAY");

    std::printf("Load average before: %s (machine: %d cores, shared)\n", qPrintable(loadAverage()),
                QThread::idealThreadCount());
    std::printf("| tool    | preset    | content        | size      | kept  | drop  | fps    | CPU s  | ratio | RSS MB start -> end (max)   | file MB |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");

    QProcess::execute(QStringLiteral("xrandr"), {"--delmonitor", "Bench4K"});
    QProcess::execute(QStringLiteral("xrandr"), {"--setmonitor", "Bench4K", "3840/1016x2160/572+0+0", "none"});
    struct Setup {
        QString monitor;
        Content content;
    };
    const std::vector<Setup> setups = {{"Prim", Content::MovingBox},
                                       {"Prim", Content::ScrollingText},
                                       {"Prim", Content::Noise},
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

            const QString ours = dir.filePath(QStringLiteral("kestrum.mp4"));
            Figures k = runChild({argv[0], "--record", ours.toStdString(), std::to_string(screen->displayId),
                                  std::to_string(seconds), preset.toStdString()},
                                 ours, seconds, [](Figures& f, const std::string& out) {
                                     std::sscanf(out.c_str(), "%lld %lld %lf", &f.kept, &f.dropped, &f.seconds);
                                 });
            const QString theirs = dir.filePath(QStringLiteral("ffmpeg.mp4"));
            // The same ceiling as Kestrum's: its own, cut to the level the stream signals.
            const QString maxrate = QString::number(std::min(
                host::maximumBitRate(rect.size()), host::h264LevelFor(host::encodedSize(rect.size()), 30).maxBitRate));
            Figures f = runChild(
                {"ffmpeg", "-y", "-loglevel", "error", "-f", "x11grab", "-framerate", "30", "-video_size",
                 QStringLiteral("%1x%2").arg(rect.width()).arg(rect.height()).toStdString(), "-draw_mouse", "1", "-i",
                 QStringLiteral("%1+%2,%3").arg(QString::fromLocal8Bit(display)).arg(rect.x()).arg(rect.y()).toStdString(),
                 "-t", std::to_string(seconds), "-c:v", "libx264", "-preset", preset.toStdString(), "-crf", "21",
                 "-g", "10", "-profile:v", "high", "-pix_fmt", "yuv420p", "-maxrate", maxrate.toStdString(),
                 "-bufsize", maxrate.toStdString(), "-fps_mode", "passthrough", theirs.toStdString()},
                theirs, seconds, [](Figures&, const std::string&) {});
            f.kept = videoPackets(theirs);
            f.seconds = seconds;
            printRow("kestrum", preset, setup.content, rect.size(), k, f.cpu > 0 ? k.cpu / f.cpu : 0);
            printRow("ffmpeg", preset, setup.content, rect.size(), f, 0);
            QFile::remove(ours);
            QFile::remove(theirs);
        }
    }
    QProcess::execute(QStringLiteral("xrandr"), {"--delmonitor", "Bench4K"});
    std::printf("Load average after: %s\n", qPrintable(loadAverage()));
    return 0;
}
