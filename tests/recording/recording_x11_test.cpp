// Recordings of the real X server, read back with libav and ffprobe: a window
// shows a counter that advances ten times a second, so every decoded frame
// says when it was captured.
#include "support/log_capture.h"
#include "channel/plugin_registry.h"
#include "host/plugins/screen_capture_kit_plugin.h"
#include "platform/x11/x11_platform.h"
#include "platform/x_test_window.h"
#include "recording/counter_window.h"
#include "recording/media_probe.h"
#include "recording/sound_server.h"
#include "support/qt_wait.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <sstream>

using namespace kestrum;
using channel::MethodChannel;
using channel::MethodResponse;
using channel::Value;
using channel::ValueMap;
using test::CounterWindow;
using Clock = std::chrono::steady_clock;

namespace {

// Converts any clock duration to fractional seconds, the unit in which the frame times are
// compared.
double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Black and white tiles of 8 pixels, so that a shift of one pixel shows.
QImage tiles(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // The seed is fixed, so each run paints the same tiles and a failure can be repeated.
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); y += 8)
        for (int x = 0; x < size.width(); x += 8) {
            const QRgb colour = random.bounded(2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            // Tiles at the right and bottom edges are cut short when a side is no multiple of 8;
            // 400x200 gives 50 by 25 whole tiles.
            for (int j = y; j < std::min(y + 8, size.height()); ++j)
                for (int i = x; i < std::min(x + 8, size.width()); ++i)
                    image.setPixel(i, j, colour);
        }
    return image;
}

// Mean absolute difference of the grey levels of a (shifted by d) and b over rect of b.
double meanDifference(const QImage& a, const QImage& b, QRect rect, QPoint d)
{
    double sum = 0;
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QPoint p(x + d.x(), y + d.y());
            // A shift can carry p outside a. Such pixels count neither in the sum nor in n, so
            // they do not dilute the mean. b is read without this check, so rect must lie within
            // it.
            if (!a.rect().contains(p))
                continue;
            sum += std::abs(qGray(a.pixel(p)) - qGray(b.pixel(x, y)));
            ++n;
        }
    // With no shared pixel the result is huge, so a check for a small difference cannot pass on an
    // empty comparison.
    return n ? sum / n : 1e9;
}

class RecordingX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Before any test window, so that every window is redirected from its start.
        platform_ = platform::x11::createPlatform();
    }
    static void TearDownTestSuite() { platform_.reset(); }

    RecordingX11() : registry_(messenger_), channel_("screen_capture_kit_plugin", messenger_)
    {
        registry_.registrarFor("test").addMethodCallDelegate(std::make_unique<host::ScreenCaptureKitPlugin>(platform_),
                                                             channel_);
        // Parks the pointer in the root's corner, away from where the tests ask for their windows,
        // so that a cursor drawn into the picture does not cover the counter or the tiles.
        test::warpPointer(QPoint(5, 5));
        prim_ = *platform_->screens().screens().primary();
    }

    MethodResponse call(const QString& method, const Value& args = {})
    {
        // The channel answers asynchronously; runTask hands back the finished response, so the
        // tests can make their calls one after another.
        return test::runTask(channel_.invoke(method, args));
    }

    // Records for about the given time; brackets the true start and stop.
    struct Timed {
        // The exact moments of the first and last frame are unknown, but they lie within the two
        // calls. With start called at 0 s and answered at 0.4 s, stop called at 3.4 s and answered
        // at 3.6 s, the video should last between 3.0 s and 3.6 s.
        Clock::time_point startCalled, started, stopCalled, stopped;
        double shortest() const { return seconds(stopCalled - started); }
        double longest() const { return seconds(stopped - startCalled); }
    };
    // meanwhile() runs again and again while the recording runs.
    Timed record(const ValueMap& request, Clock::duration length, const std::function<void()>& meanwhile = {})
    {
        Timed t;
        t.startCalled = Clock::now();
        const MethodResponse started = call("startRecording", request);
        t.started = Clock::now();
        EXPECT_TRUE(started.isSuccess()) << started.describe().toStdString();
        test::waitUntil(
            [&] {
                if (meanwhile)
                    meanwhile();
                return Clock::now() - t.started >= length;
            },
            60000);
        t.stopCalled = Clock::now();
        const MethodResponse stopped = call("stopRecording");
        t.stopped = Clock::now();
        EXPECT_TRUE(stopped.isSuccess()) << stopped.describe().toStdString();
        return t;
    }

    // Frames whose counter could be read: (time, counter).
    static std::vector<std::pair<double, int>> counters(const QString& path, QPoint windowOrigin)
    {
        // windowOrigin is the counter window's top-left corner in pixels of the frame: (0, 0) for
        // a window recording, the offset inside the picture for a display or region. Frames
        // without a readable counter are dropped here, so callers also demand a minimum number of
        // readings.
        std::vector<std::pair<double, int>> seen;
        test::forEachFrame(path, [&](double t, const QImage& image) {
            const int c = CounterWindow::readCounter(image, windowOrigin);
            if (c >= 0)
                seen.emplace_back(t, c);
        });
        return seen;
    }

    // The counters rise in order, and each frame's time agrees with its counter.
    static void expectTrueTime(const std::vector<std::pair<double, int>>& seen, int minimumFrames)
    {
        // Also guards the code below, which takes the first, last and middle element. A fatal
        // failure leaves just this helper; the calling test goes on.
        ASSERT_GE(int(seen.size()), minimumFrames);
        std::vector<double> offsets;
        for (size_t i = 0; i < seen.size(); ++i) {
            if (i > 0) {
                // Equal counters are fine, since at 30 frames a second about three frames fall
                // within one tick. The frame times themselves must rise strictly.
                EXPECT_GE(seen[i].second, seen[i - 1].second) << "frame " << i << " at " << seen[i].first;
                EXPECT_GT(seen[i].first, seen[i - 1].first);
            }
            // The counter was already running when the recording began, so the two clocks differ
            // by a constant. At ten ticks a second, counter 57 at 2.0 s and counter 62 at 2.5 s
            // both give 3.7; a frame with a false time stands out.
            offsets.push_back(seen[i].second / double(CounterWindow::kTicksPerSecond) - seen[i].first);
        }
        // A frozen picture would pass the order check in the loop, so the counter must also have
        // advanced overall.
        EXPECT_GT(seen.back().second, seen.front().second);
        std::vector<double> sorted = offsets;
        std::sort(sorted.begin(), sorted.end());
        // The median serves as the common offset because a few stray frames hardly move it, as
        // they would a mean.
        const double median = sorted[sorted.size() / 2];
        // A counter is shown for 0.1 s; capture and painting add a little.
        int off = 0;
        for (double o : offsets)
            off += std::abs(o - median) > 0.16;
        // One frame in twenty may stray: 60 frames allow 3, and by integer division fewer than 20
        // allow none.
        EXPECT_LE(off, int(offsets.size()) / 20) << "frames whose time disagrees with their counter";
    }

    QString output(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    // Root coordinates span all screens, while a display's recording starts at that display's
    // corner. With the primary at (1920, 0), root (2120, 150) becomes (200, 150).
    QPoint rootToPrim(QPoint root) const { return root - prim_.nativeGeometry.topLeft(); }

    static std::shared_ptr<platform::Platform> platform_;
    // Members are destroyed in reverse order: the channel and the registry go before the messenger
    // they were built with, and the output directory is removed after them.
    QTemporaryDir dir_;
    platform::Screen prim_;
    channel::Messenger messenger_;
    channel::PluginRegistry registry_;
    MethodChannel channel_;
};

// Empty until SetUpTestSuite fills it. RecordingSound inherits the set-up and tear-down, so its
// suite puts a platform of its own into this same variable.
std::shared_ptr<platform::Platform> RecordingX11::platform_;

}  // namespace

// Records the whole primary display, then checks size, codec, length, file layout and, through the
// counter, the time of each readable frame.
TEST_F(RecordingX11, RecordsADisplayAtNativeSizeInTrueTime)
{
    const QPoint at = prim_.nativeGeometry.topLeft() + QPoint(200, 150);
    CounterWindow counter(QRect(at, QSize(400, 80)));
    ASSERT_TRUE(counter.show());
    const QString path = output("display.mp4");
    const Timed t = record({{"type", "fullScreen"}, {"outputPath", path}, {"displayId", prim_.displayId},
                            {"frameRate", 30}},
                           std::chrono::seconds(3));

    const test::MediaInfo info = test::probe(path);
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(QSize(info.width, info.height), prim_.nativeGeometry.size());
    EXPECT_EQ(info.videoCodec, "h264");
    EXPECT_EQ(info.videoProfile, FF_PROFILE_H264_HIGH);
    // The request did not ask for sound, so there must be no audio track, not even a silent one.
    EXPECT_TRUE(info.audioCodec.isEmpty());
    // The video lasts as long as the recording did (within 1 %).
    EXPECT_GE(info.videoDuration, t.shortest() * 0.99);
    EXPECT_LE(info.videoDuration, t.longest() * 1.01);
    // A plain MP4: the index first, no fragments.
    const QStringList boxes = test::topLevelBoxes(path);
    EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat")) << boxes.join(' ').toStdString();
    EXPECT_FALSE(boxes.contains("moof"));

    // A busy machine drops frames; those kept must still tell the truth.
    expectTrueTime(counters(path, rootToPrim(counter.rootGeometry().topLeft())), 10);
}

// Checks a region's position to the pixel: the counter proves the timing, and a window of random
// tiles is compared with a still of the same region.
TEST_F(RecordingX11, RecordsARegionExactlyAndAtSixtyFramesASecond)
{
    const QPoint origin = prim_.nativeGeometry.topLeft();
    CounterWindow counter(QRect(origin + QPoint(300, 300), QSize(400, 80)));
    ASSERT_TRUE(counter.show());
    test::XTestWindow::Options options;
    options.geometry = QRect(origin + QPoint(300, 420), QSize(400, 200));
    options.pattern = tiles(options.geometry.size());
    test::XTestWindow pattern(options);
    ASSERT_TRUE(pattern.show());
    // Right below the counter, wherever the window manager put the two.
    const QRect counterAt = counter.rootGeometry();
    // The counter is 80 high, so 120 below its top leaves a gap of 40. In the region the counter
    // then covers (13, 7) to (413, 87) and the tiles (13, 127) to (413, 327), which fits the
    // 450x330 picture.
    ASSERT_TRUE(pattern.moveTo(counterAt.topLeft() + QPoint(0, 120)))
        << "counter at " << counterAt.x() << "," << counterAt.y() << ", pattern at " << pattern.rootGeometry().x()
        << "," << pattern.rootGeometry().y();

    // Region corners in points relative to the display (scale 1 on the rig).
    const QPoint regionTopLeft = rootToPrim(counterAt.topLeft()) - QPoint(13, 7);
    const QSize regionSize(450, 330);
    const QString path = output("region.mp4");
    // The request takes global points, hence the display frame's origin is added; the still's
    // sourceRect further down is relative to the display.
    const Timed t = record({{"type", "region"},
                            {"outputPath", path},
                            {"displayId", prim_.displayId},
                            {"x", prim_.frame.x() + regionTopLeft.x()},
                            {"y", prim_.frame.y() + regionTopLeft.y()},
                            {"width", regionSize.width()},
                            {"height", regionSize.height()},
                            {"frameRate", 60}},
                           std::chrono::seconds(3));

    const test::MediaInfo info = test::probe(path);
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(QSize(info.width, info.height), regionSize);
    EXPECT_GE(info.videoDuration, t.shortest() * 0.99);
    EXPECT_LE(info.videoDuration, t.longest() * 1.01);
    expectTrueTime(counters(path, QPoint(13, 7)), 20);

    // The pattern part of the region as the screen shows it, against the last frame.
    platform::CaptureConfiguration still;
    still.sourceRect = QRectF(regionTopLeft, QSizeF(regionSize));
    still.showsCursor = false;
    // The still is taken after the recording has stopped. That works for the tiles, which do not
    // change, but not for the counter, which has moved on; so the comparison is limited to the
    // pattern.
    const auto screen = platform_->capturer().capture(platform::ContentFilter::display(prim_.displayId), still);
    ASSERT_TRUE(screen.ok());
    QImage last;
    // Each frame replaces the one before, which leaves the last frame of the file.
    test::forEachFrame(path, [&](double, const QImage& image) { last = image; });
    ASSERT_FALSE(last.isNull());
    // Inside the pattern window, wherever the window manager put it.
    const QPoint patternAt = rootToPrim(pattern.rootGeometry().topLeft()) - regionTopLeft;
    // Six pixels are trimmed off each side of the 400x200 window to stay clear of its edges, and
    // two off the region so that the shifted comparisons stay inside the picture. With the tiles
    // at (13, 127) the whole 388x188 part remains, 72944 pixels; the check below allows for a
    // window manager that moves things.
    const QRect patternPart = QRect(patternAt + QPoint(6, 6), QSize(388, 188)) & QRect(QPoint(2, 2), regionSize - QSize(4, 4));
    ASSERT_GT(patternPart.width() * patternPart.height(), 20000)
        << "pattern at " << patternAt.x() << "," << patternAt.y() << " in the region";
    // Compression blurs the tiles' edges a little; a picture one pixel off
    // differs along every edge.
    const double aligned = meanDifference(last, screen.value(), patternPart, {0, 0});
    EXPECT_LT(aligned, 5.0);
    // The limit grows with the blur that compression leaves. If the aligned pictures differ by
    // 2.0, each shifted one must differ by more than 2.0 * 1.6 + 1.5 = 4.7.
    for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
        EXPECT_GT(meanDifference(last, screen.value(), patternPart, d), aligned * 1.6 + 1.5) << d.x() << "," << d.y();
}

TEST_F(RecordingX11, AStillScreenCostsNoGrabsYetItsFileKeepsUpWithTheClock)
{
    // The bottom right of the primary display, where no test puts a window.
    const QRect region(prim_.frame.width() - 330, prim_.frame.height() - 250, 320, 240);
    const ValueMap request{{"type", "region"},
                           {"displayId", prim_.displayId},
                           {"x", prim_.frame.x() + region.x()},
                           {"y", prim_.frame.y() + region.y()},
                           {"width", region.width()},
                           {"height", region.height()},
                           {"frameRate", 30}};
    ValueMap still = request;
    still.insert("outputPath", output("still.mp4"));
    test::LogCapture log;
    const Timed t = record(still, std::chrono::seconds(3));
    // Two grabs: the first frame's, and the first look (which cannot know
    // what changed before it); every later frame is the picture sent again.
    const QStringList lines = log.lines();
    const auto frames = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("Frames: "); });
    ASSERT_NE(frames, lines.end());
    EXPECT_TRUE(frames->startsWith("Frames: 2 recorded")) << frames->toStdString();
    const test::MediaInfo info = test::probe(output("still.mp4"));
    ASSERT_TRUE(info.opened);
    EXPECT_LT(info.videoPackets, 45) << "fewer frames than thirty a second";
    EXPECT_GE(info.videoPackets, 4) << "frames come even when nothing changes";
    EXPECT_GE(info.videoDuration, t.shortest() * 0.99) << "the last frame lasts until the stop";
    EXPECT_LE(info.videoDuration, t.longest() * 1.01);

    // The pointer moving over the same still region makes frames of its own.
    ValueMap moving = request;
    moving.insert("outputPath", output("pointer.mp4"));
    const QPoint centre = prim_.nativeGeometry.topLeft() + region.center();
    int step = 0;
    record(moving, std::chrono::seconds(2), [&] { test::warpPointer(centre + QPoint((++step % 80) - 40, 0)); });
    test::warpPointer(QPoint(5, 5));
    const test::MediaInfo withPointer = test::probe(output("pointer.mp4"));
    ASSERT_TRUE(withPointer.opened);
    EXPECT_GE(withPointer.videoPackets, 15);
}

TEST_F(RecordingX11, RecordsACoveredWindowAndEndsWhenItCloses)
{
    const QPoint origin = prim_.nativeGeometry.topLeft();
    CounterWindow counter(QRect(origin + QPoint(600, 500), QSize(400, 80)));
    ASSERT_TRUE(counter.show());
    // Another window over the right half of the counter.
    test::XTestWindow::Options options;
    options.geometry = QRect(counter.rootGeometry().topLeft() + QPoint(200, -20), QSize(300, 140));
    options.color = Qt::blue;
    test::XTestWindow cover(options);
    ASSERT_TRUE(cover.show());

    const QString path = output("window.mp4");
    ASSERT_TRUE(call("startRecording", ValueMap{{"type", "window"}, {"outputPath", path}, {"windowId", counter.id()}})
                    .isSuccess());
    const auto started = Clock::now();
    test::waitUntil([&] { return Clock::now() - started >= std::chrono::seconds(3); }, 60000);
    EXPECT_EQ(call("isRecording").value(), Value(true));
    counter.destroy();
    EXPECT_TRUE(test::waitUntil([&] { return call("isRecording").value() == Value(false); }, 20000));
    const MethodResponse stopped = call("stopRecording");
    EXPECT_TRUE(stopped.isSuccess()) << stopped.describe().toStdString();

    const test::MediaInfo info = test::probe(path);
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(QSize(info.width, info.height), QSize(400, 80));
    // All twelve blocks read, the covered ones included.
    expectTrueTime(counters(path, QPoint(0, 0)), 20);
    // The file ends on the window's last real picture, never on what its
    // frame or the screen showed once it was gone.
    QImage last;
    test::forEachFrame(path, [&](double, const QImage& image) { last = image; });
    EXPECT_GT(CounterWindow::readCounter(last), 0);
}

TEST_F(RecordingX11, AKilledRecordingKeepsAllButItsLastSecond)
{
    const QString path = output("killed.mp4");
    QProcess helper;
    helper.start(QString::fromLocal8Bit(qgetenv("KESTRUM_BINARY_DIR")) + "/tests/recording/recording_crash_helper",
                 {path});
    ASSERT_TRUE(helper.waitForStarted(10000));
    ASSERT_TRUE(test::waitUntil([&] { return helper.readAllStandardOutput().contains("recording"); }, 60000))
        << helper.readAllStandardError().toStdString();
    const auto started = Clock::now();
    test::waitUntil([&] { return Clock::now() - started >= std::chrono::seconds(3); }, 60000);
    helper.kill();
    ASSERT_TRUE(helper.waitForFinished(10000));

    QProcess ffprobe;
    // How long what reached the disk plays: the screen is still, so frames
    // are few and each lasts long.
    const test::MediaInfo info = test::probe(path);
    ASSERT_TRUE(info.opened);
    EXPECT_GE(info.videoDuration, 2.0);
}

// Adds a request for a small region, since these tests are about the sound. The 400x100 area holds
// the 400x80 counter, and callers add the audio keys they need.
class RecordingSound : public RecordingX11 {
protected:
    ValueMap regionRequest(const QString& path, QPoint topLeft) const
    {
        return {{"type", "region"},
                {"outputPath", path},
                {"displayId", prim_.displayId},
                {"x", prim_.frame.x() + topLeft.x()},
                {"y", prim_.frame.y() + topLeft.y()},
                {"width", 400},
                {"height", 100}};
    }
};

TEST_F(RecordingSound, SystemSoundStartsWithItsPicture)
{
    // Comes before the player and the recording, because its constructor sets the PULSE_SERVER
    // they connect through. Being declared first, it also outlives the player.
    test::PrivateSoundServer server;
    ASSERT_TRUE(server.running()) << server.log().toStdString();
    const QPoint origin = prim_.nativeGeometry.topLeft();
    CounterWindow counter(QRect(origin + QPoint(300, 700), QSize(400, 80)));
    ASSERT_TRUE(counter.show());
    test::TonePlayer player("out", 1000);
    ASSERT_TRUE(player.ok());
    // As on a desktop whose sound has been running: the sink's monitor hears
    // the stream before the recording's monitor connects.
    ASSERT_TRUE(player.waitUntilMonitored());

    const QString path = output("sound.mp4");
    ValueMap request = regionRequest(path, rootToPrim(counter.rootGeometry().topLeft()));
    request.insert("includeAudio", true);
    ASSERT_TRUE(call("startRecording", request).isSuccess());
    const auto started = Clock::now();
    // Leaves 1.2 s of silence without a marker in the file, so that both beginnings can be found.
    test::waitUntil([&] { return Clock::now() - started >= std::chrono::milliseconds(1200); }, 60000);
    // The returned moment normally lies ahead by the sound still queued, about 0.2 s, which gives
    // the window time to show its marker at that same moment.
    const auto toneStart = player.startTone();
    counter.setMarkerAt(toneStart);
    test::waitUntil([&] { return Clock::now() - started >= std::chrono::milliseconds(2500); }, 60000);
    ASSERT_TRUE(call("stopRecording").isSuccess());

    const test::MediaInfo info = test::probe(path);
    ASSERT_EQ(info.audioCodec, "aac");
    EXPECT_EQ(info.sampleRate, 48000);
    EXPECT_EQ(info.channels, 2);
    // The marker first shows in one frame; it appeared on screen after the
    // frame before.
    double markerAt = -1, beforeMarkerAt = 0;
    int markerCounter = -1;
    test::forEachFrame(path, [&](double t, const QImage& image) {
        // Once the marker is found the later frames are ignored, so beforeMarkerAt stays at the
        // frame just before it.
        if (markerAt >= 0)
            return;
        if (CounterWindow::readMarker(image)) {
            markerAt = t;
            markerCounter = CounterWindow::readCounter(image);
        } else {
            beforeMarkerAt = t;
        }
    });
    // Also fails when no frame showed the marker, as markerAt is then still -1.
    ASSERT_GE(markerAt, 0.5);
    const test::DecodedAudio audio = test::decodeAudio(path);
    ASSERT_EQ(audio.sampleRate, 48000);
    const size_t window = 240;  // 5 ms
    double toneAt = -1;
    // Windows of 240 samples advance by 120, so the start is found to about 2.5 ms. A window holds
    // five full periods of the 1000 Hz tone, and the loop ends before one would reach past the
    // last sample.
    for (size_t i = 0; i + window <= audio.samples.size(); i += window / 2)
        if (test::toneLevel(&audio.samples[i], window, 48000, 1000) > 0.1) {
            // The audio need not begin at 0, so its start is added: sample 60000 lies 1.25 s after
            // audio.start.
            toneAt = audio.start + double(i) / 48000;
            break;
        }
    // Used just for the message below, where it tells a silent track from one whose tone was not
    // recognised.
    float loudest = 0;
    for (float v : audio.samples)
        loudest = std::max(loudest, std::abs(v));
    ASSERT_GE(toneAt, 0) << "audio from " << audio.start << " s, " << audio.samples.size() << " samples, peak "
                         << loudest << "; marker at " << markerAt << " s";
    // The marker is painted when the tone sounds, or later when the painter
    // is late: the tone lies in the file between the frame before the marker
    // less that lag and the marker's frame, give or take 0.1 s of sync.
    const double paintLag = std::chrono::duration<double>(counter.markerShownAt() - toneStart).count();
    const std::string context = "frames at " + std::to_string(beforeMarkerAt) + " and " + std::to_string(markerAt)
                                + " s, the marker's shows " + std::to_string(markerCounter) + ", painted "
                                + std::to_string(paintLag) + " s after the tone; the tone began at "
                                + std::to_string(counter.ticksAt(toneStart));
    // With frames at 1.37 s and 1.40 s and a paint lag of 0.02 s, the tone may begin between 1.25
    // s and 1.50 s.
    EXPECT_GE(toneAt, beforeMarkerAt - paintLag - 0.1) << context;
    EXPECT_LE(toneAt, markerAt + 0.1) << context;
}

// Gives the two sources different pitches, so that each can be recognised in the one mixed track.
TEST_F(RecordingSound, MicrophoneIsMixedIntoTheSameTrack)
{
    test::PrivateSoundServer server;
    ASSERT_TRUE(server.running()) << server.log().toStdString();
    test::TonePlayer system("out", 440);
    test::TonePlayer microphone("mic", 1500);
    ASSERT_TRUE(system.ok() && microphone.ok());
    ASSERT_TRUE(system.waitUntilMonitored() && microphone.waitUntilMonitored());
    // Both tones sound before the first recording starts.
    const auto sounding = std::max(system.startTone(), microphone.startTone());
    // sounding is the later of the two starts; after it both tones are being heard.
    ASSERT_TRUE(test::waitUntil([&] { return Clock::now() >= sounding; }));

    // The second case leaves the system sound out while its tone keeps playing, so it also proves
    // that sound not asked for stays away.
    const struct {
        const char* name;
        bool includeAudio;
        const char* microphone;
        bool hearsSystem, hearsMicrophone;
    } cases[] = {
        {"both.mp4", true, "mic.monitor", true, true},
        {"microphone.mp4", false, "mic.monitor", false, true},
    };
    for (const auto& c : cases) {
        const QString path = output(c.name);
        ValueMap request = regionRequest(path, QPoint(0, 0));
        request.insert("includeAudio", c.includeAudio);
        request.insert("microphoneDevice", c.microphone);
        test::LogCapture log;
        ASSERT_TRUE(call("startRecording", request).isSuccess());
        const auto started = Clock::now();
        test::waitUntil([&] { return Clock::now() - started >= std::chrono::milliseconds(1500); }, 60000);
        ASSERT_TRUE(call("stopRecording").isSuccess());
        const std::string engineLog = log.lines().join('\n').toStdString();
        const test::DecodedAudio audio = test::decodeAudio(path);
        ASSERT_EQ(test::probe(path).audioCodec, "aac") << c.name << "\n" << engineLog;
        // Half a second from the middle of the recording.
        ASSERT_GT(audio.samples.size(), size_t(48000)) << c.name << "\n" << engineLog;
        // Takes 24000 samples around the centre, clear of the start and the end. With 72000
        // samples that is 24000 to 48000; the check above for more than 48000 keeps the range
        // inside the buffer.
        const float* middle = &audio.samples[audio.samples.size() / 2 - 12000];
        // Half a second holds 220 whole periods of 440 Hz and 750 of 1500 Hz, so neither tone
        // leaks noticeably into the other's level.
        const double system440 = test::toneLevel(middle, 24000, 48000, 440);
        const double microphone1500 = test::toneLevel(middle, 24000, 48000, 1500);
        const auto levels = [&] {
            std::ostringstream text;
            text << c.name << ": 440 Hz at " << system440 << ", 1500 Hz at " << microphone1500 << " in "
                 << audio.samples.size() << " samples from " << audio.start << " s\n"
                 << engineLog;
            return text.str();
        };
        // Comparing the two truth values checks presence and absence alike.
        EXPECT_EQ(system440 > 0.05, c.hearsSystem) << levels();
        EXPECT_EQ(microphone1500 > 0.05, c.hearsMicrophone) << levels();
    }
}

// An unreachable sound server must not fail the recording: it yields a video without an audio
// track and a line in the log.
TEST_F(RecordingSound, WithoutASoundServerTheRecordingGoesOnSilently)
{
    // A null value means the variable was not set, which the restoring code below tells apart from
    // one set to nothing.
    const QByteArray previous = qgetenv("PULSE_SERVER");
    // Points into the test's own empty directory, where nothing creates this socket, so connecting
    // fails even on a machine with a running sound server.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(output("no-such-socket")));
    test::LogCapture log;
    const QString path = output("silent.mp4");
    ValueMap request = regionRequest(path, QPoint(0, 0));
    request.insert("includeAudio", true);
    ASSERT_TRUE(call("startRecording", request).isSuccess());
    ASSERT_TRUE(call("stopRecording").isSuccess());
    if (previous.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previous);
    const test::MediaInfo info = test::probe(path);
    EXPECT_TRUE(info.opened);
    EXPECT_TRUE(info.audioCodec.isEmpty());
    EXPECT_TRUE(log.contains("Recording without sound")) << log.lines().join('\n').toStdString();
}
