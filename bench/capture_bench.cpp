// Prints median timings of display capture and PNG encoding. See capture.cmake.
#include "bench_scene.h"
#include "capture_bench_wayland.h"
#include "channel/plugin_registry.h"
#include "host/plugins/screen_capture_kit_plugin.h"
#include "platform/png_encoder.h"
#include "platform/session.h"
#include "platform/x11/connection.h"
#include "platform/x11/x11_capturer.h"
#include "platform/x11/x11_platform.h"

#include <QApplication>
#include <QCoroTask>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QThread>
#include <QWidget>

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kestrum;
using kestrum::bench::scene;

namespace {

// Odd, so that the middle element is a true median: with 41 sorted times, index 20 has 20 values
// on either side.
constexpr int kRuns = 41;

// Returns the middle wall time in milliseconds. The first call of the work is not timed, so
// buffers and connections set up on first use stay out of the figure. The work therefore runs runs
// + 1 times, and results it stores in captured variables are those of the last run. runs must be
// at least 1.
double median(const std::function<void()>& work, int runs = kRuns)
{
    work();  // warm-up
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Bypasses the window manager, so that nothing moves, resizes or decorates the window: image pixel
// (x, y) lands on root pixel (x, y), which the readiness check in main compares directly.
class SceneWindow : public QWidget {
public:
    explicit SceneWindow(QImage image)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint),
          image_(std::move(image))
    {
        setGeometry(QRect(QPoint(0, 0), image_.size()));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image_); }

private:
    QImage image_;
};

// A bare shared-memory grab of the root: one segment, attached once.
class BareShm {
public:
    BareShm(xcb_connection_t* c, xcb_window_t root, QSize size) : c_(c), root_(root), size_(size)
    {
        // Four bytes per pixel, so 3840x2160 takes 33,177,600 bytes. The cast to size_t comes
        // first, which keeps the multiplication out of int.
        id_ = shmget(IPC_PRIVATE, size_t(size.width()) * size.height() * 4, IPC_CREAT | 0600);
        data_ = shmat(id_, nullptr, 0);
        seg_ = xcb_generate_id(c);
        // The checked request waits for the server's answer, so the server has dealt with the
        // attachment before the segment is marked for removal below.
        free(xcb_request_check(c, xcb_shm_attach_checked(c, seg_, id_, 0)));
        // Marking the segment now means the kernel frees it once the last attachment goes, even if
        // the process ends without running the destructor. Doing this before both sides have
        // attached could destroy it too early.
        shmctl(id_, IPC_RMID, nullptr);
    }
    ~BareShm()
    {
        xcb_shm_detach(c_, seg_);
        xcb_flush(c_);
        shmdt(data_);
    }
    void grab()
    {
        // The pixels arrive in the segment; the reply carries only a description of them. Waiting
        // for it is what makes the timing cover the whole copy, and it is freed because xcb hands
        // ownership to the caller.
        free(xcb_shm_get_image_reply(c_,
                                     xcb_shm_get_image(c_, root_, 0, 0, uint16_t(size_.width()),
                                                       uint16_t(size_.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg_, 0),
                                     nullptr));
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_;
    QSize size_;
    int id_ = -1;
    void* data_ = nullptr;
    xcb_shm_seg_t seg_ = 0;
};

// The baseline for the PNG figures: Qt's own encoder at its default quality, writing to memory so
// that no disk time is counted.
QByteArray qtPng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Blocks until the command ends or the default wait of 30 seconds runs out. Output and exit status
// are dropped, so callers must check the effect themselves, as main does by looking the monitors
// up.
void xrandr(const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("xrandr"), arguments);
    process.waitForFinished();
}

// The deletion clears a monitor of the same name left by an earlier run; when there is none, its
// failure is ignored. The geometry is pixels/millimetres per axis plus an offset, for example
// 1920/300x1080/170+0+0. All monitors start at the origin, so they overlap, and "none" ties them
// to no output.
void setMonitor(const QString& name, QSize size)
{
    xrandr({QStringLiteral("--delmonitor"), name});
    xrandr({QStringLiteral("--setmonitor"), name,
            QStringLiteral("%1/300x%2/170+0+0").arg(size.width()).arg(size.height()), QStringLiteral("none")});
}

// Polls up to 500 times with a 10 ms sleep, so it gives up after a little over five seconds at the
// earliest. Events are processed between polls so that the window can paint. It does not report a
// timeout; the caller has to test the condition again.
void waitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 500 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // In a Wayland session the figures are the compositor's, as Kestrum
    // would read it there (KESTRUM_PLATFORM=x11 keeps the X11 ones).
    if (platform::chooseBackend(QProcessEnvironment::systemEnvironment()).backend == platform::Backend::Wayland)
        return bench::runWaylandCaptureBench(argc, argv);
    // Must be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The capture log lines would drown the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtInfoMsg && type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication app(argc, argv);
    const QList<QSize> sizes{{1920, 1080}, {3840, 2160}};
    auto platform = platform::x11::createPlatform();
    for (const QSize& size : sizes)
        setMonitor(QStringLiteral("Bench%1").arg(size.height()), size);
    // One picture of the larger size serves both monitors: they share the origin, so the smaller
    // one shows its top left part.
    const QImage content = scene(sizes.back());
    SceneWindow window(content);
    window.show();

    // Looks the monitor up afresh on each call, because the list may change while the bench waits
    // for it. 0 stands for not found.
    const auto displayFor = [&](QSize size) -> uint32_t {
        const platform::ScreenList list = platform->screens().screens();
        for (const auto& s : list)
            if (s.name == QStringLiteral("Bench%1").arg(size.height()))
                return s.displayId;
        return 0;
    };
    // Ready once both monitors are listed and a capture shows the picture at two distant points.
    // (3000, 2000) lies outside the 1920x1080 area, so it also proves that the larger part has
    // been painted. The pointer is left out so that it cannot cover a sampled pixel.
    waitFor([&] {
        if (!displayFor(sizes.front()) || !displayFor(sizes.back()))
            return false;
        platform::CaptureConfiguration probe;
        probe.showsCursor = false;
        auto image = platform->capturer().capture(platform::ContentFilter::display(displayFor(sizes.back())), probe);
        return image.ok() && image->pixel(100, 100) == content.pixel(100, 100)
               && image->pixel(3000, 2000) == content.pixel(3000, 2000);
    });
    if (!displayFor(sizes.back())) {
        std::fprintf(stderr, "capture_bench: the X server did not take the bench monitors\n");
        return 1;
    }

    auto opened = platform::x11::Connection::open();
    if (!opened) {
        std::fprintf(stderr, "capture_bench: %s\n", qPrintable(opened.error().message));
        return 1;
    }
    const auto& x = opened.value();
    std::printf("Capture benchmark: median of %d runs, milliseconds\n\n", kRuns);
    for (const QSize& size : sizes) {
        const uint32_t display = displayFor(size);
        std::printf("== %dx%d ==\n", size.width(), size.height());
        // Created outside the timed work, so only the request and its reply are measured. This
        // median is the divisor of every "x bare" ratio: 12 ms against a bare 8 ms prints as
        // 1.50x.
        BareShm bare(x->get(), x->root(), size);
        const double bareMs = median([&] { bare.grab(); });
        platform::x11::PixelGrabber plain;
        plain.setUseShm(false);
        const double plainMs =
            median([&] { (void)plain.grab(x, x->root(), QRect(QPoint(0, 0), size), x->screen().root_depth); });
        platform::x11::PixelGrabber fixedAfter;
        fixedAfter.setUseRender(false);
        const double fixedAfterMs =
            median([&] { (void)fixedAfter.grab(x, x->root(), QRect(QPoint(0, 0), size), x->screen().root_depth); });
        // Differs from fixedAfter only in leaving the pad byte as sent, so the gap between the two
        // figures is the cost of fixing that byte.
        platform::x11::PixelGrabber unfixed;
        unfixed.setUseRender(false);
        unfixed.setFixPadding(false);
        const double unfixedMs =
            median([&] { (void)unfixed.grab(x, x->root(), QRect(QPoint(0, 0), size), x->screen().root_depth); });
        platform::CaptureConfiguration config;
        config.showsCursor = false;
        QImage captured;
        // The last capture is kept, because the encoders below all work on this one picture,
        // without the pointer.
        const double rawMs = median([&] {
            captured = platform->capturer().capture(platform::ContentFilter::display(display), config).value();
        });
        config.showsCursor = true;
        const double cursorMs = median(
            [&] { (void)platform->capturer().capture(platform::ContentFilter::display(display), config); });
        std::printf("bare MIT-SHM GetImage                 %8.2f\n", bareMs);
        std::printf("plain GetImage (fallback path)        %8.2f\n", plainMs);
        std::printf("pooled MIT-SHM grab, pad byte as sent %8.2f  (%.2fx bare)\n", unfixedMs, unfixedMs / bareMs);
        std::printf("MIT-SHM grab, pad byte fixed after    %8.2f  (%.2fx bare)\n", fixedAfterMs, fixedAfterMs / bareMs);
        std::printf("platform capture to BGRA (RENDER)     %8.2f  (%.2fx bare)\n", rawMs, rawMs / bareMs);
        std::printf("platform capture to BGRA, cursor      %8.2f  (%.2fx bare)\n", cursorMs, cursorMs / bareMs);

        QByteArray bytes;
        const double qtMs = median([&] { bytes = qtPng(captured); }, 7);
        const qsizetype qtSize = bytes.size();
        std::printf("QImage::save PNG (default)            %8.2f  %9lld bytes\n", qtMs, (long long)qtSize);
        // Options not named keep the defaults of PngOptions, so each row states just what it
        // changes. The band rows leave wholeImage alone.
        const struct {
            const char* name;
            platform::PngOptions options;
        } variants[] = {
            {"whole, libdeflate 1, Up filter", {.wholeImage = true, .compressionLevel = 1, .adaptiveFilters = false}},
            {"whole, libdeflate 3", {.wholeImage = true, .compressionLevel = 3}},
            {"whole, libdeflate 5", {.wholeImage = true, .compressionLevel = 5}},
            {"whole, libdeflate 6", {.wholeImage = true, .compressionLevel = 6}},
            {"bands, libdeflate 3", {.compressionLevel = 3}},
            {"bands, libdeflate 4", {.compressionLevel = 4}},
            {"bands, libdeflate 5 (default)", {.compressionLevel = 5}},
            {"bands, libdeflate 6", {.compressionLevel = 6}},
        };
        // Each variant overwrites bytes, so the size printed belongs to its last run. That is why
        // qtSize was saved before this loop.
        for (const auto& v : variants) {
            const double ms = median([&] { bytes = platform::encodePng(captured, v.options); }, 7);
            std::printf("%-38s%8.2f  %9lld bytes  (%.2fx time, %.2fx size of QImage::save)\n", v.name, ms,
                        (long long)bytes.size(), ms / qtMs, double(bytes.size()) / qtSize);
        }
        // The pointer is on again to match the channel call below, whose time is divided by this
        // one; what exceeds 1.00x is the cost of the channel and its dispatch.
        config.showsCursor = true;
        const double toPngMs = median([&] {
            bytes = platform::encodePng(
                platform->capturer().capture(platform::ContentFilter::display(display), config).value());
        }, 7);
        std::printf("platform capture to PNG bytes         %8.2f\n", toPngMs);

        // The whole channel call: arguments checked, content looked up, the
        // capture and encoding on the thread pool, the reply posted back.
        channel::Messenger messenger;
        channel::PluginRegistry registry(messenger);
        const channel::MethodChannel channel(QStringLiteral("screen_capture_kit_plugin"), messenger);
        // The plugin has to be registered before the first invoke, which the messenger then routes
        // to it by channel.
        registry.registrarFor(QStringLiteral("bench"))
            .addMethodCallDelegate(std::make_unique<host::ScreenCaptureKitPlugin>(platform), channel);
        const channel::ValueMap args{{QStringLiteral("displayId"), display}};
        qsizetype replySize = 0;
        const double channelMs = median([&] {
            // waitFor runs an event loop until the reply has come back to this thread, so the time
            // includes that return trip as well as the capture and the encoding.
            const channel::MethodResponse reply =
                QCoro::waitFor(channel.invoke(QStringLiteral("captureDisplay"), args));
            replySize = reply.value().toBytes().size();
        }, 7);
        std::printf("\"captureDisplay\" call to PNG reply     %8.2f  %9lld bytes  (%.2fx platform capture to PNG)\n",
                    channelMs, (long long)replySize, channelMs / toPngMs);
        // The yardstick: the platform's grab (with the pointer, as the call
        // takes it) followed by QImage::save, done one after the other.
        const double yardstickMs = cursorMs + qtMs;
        std::printf("grab + QImage::save                   %8.2f  %9lld bytes\n", yardstickMs, (long long)qtSize);
        std::printf("\"captureDisplay\" / (grab + QImage::save): %.2fx time, %.2fx size\n\n",
                    channelMs / yardstickMs, double(replySize) / qtSize);
    }
    for (const QSize& size : sizes)
        xrandr({QStringLiteral("--delmonitor"), QStringLiteral("Bench%1").arg(size.height())});
    return 0;
}
