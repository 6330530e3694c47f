// What the kestrum binary does on the X rig when what it records goes away or
// a microphone comes late: a removed monitor and a closed window end the
// recording by themselves, a minimised window only pauses its picture, and a
// microphone that appears after Kestrum started is recorded. Each case checks
// what the user is told (the main window's notice, `kestrum stop`'s output and
// exit status) and what lies on disk (ffprobe, and the frames themselves).

#include "recording/counter_window.h"
#include "recording/media_probe.h"
#include "recording/sound_server.h"
#include "support/qt_wait.h"
#include "support/rig/file_probe.h"
#include "support/rig/kestrum_session.h"
#include "support/rig/main_window.h"
#include "support/rig/overlay_probe.h"
#include "support/rig/rig_screens.h"
#include "support/rig/x11_rig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace kestrum;
namespace rig = kestrum::test::rig;
using test::CounterWindow;
using test::KestrumProcess;
using test::KestrumSession;
using test::LogLine;
using Clock = std::chrono::steady_clock;

namespace {

using rig::ffprobe;
using Probe = rig::FileProbe;

// A monitor of the test's own on the part of the X screen that no rig monitor
// covers, removed again when the test ends.
class ExtraMonitor {
public:
    static constexpr const char* kName = "Extra";
    static QRect geometry() { return QRect(0, 0, 800, 600); }

    ExtraMonitor() { added_ = rig::run("xrandr", {"--setmonitor", kName, "800/212x600/159+0+0", "none"}) == 0; }
    ~ExtraMonitor() { remove(); }
    bool added() const { return added_; }
    bool remove()
    {
        if (!added_)
            return true;
        added_ = rig::run("xrandr", {"--delmonitor", kName}) != 0;
        return !added_;
    }

private:
    bool added_ = false;
};

// `kestrum stop`, as a script sees it.
struct StopOutput {
    int exitCode = -1;
    QString path;  // stdout
    QString message;  // stderr
};

class LostSourceOnRig : public ::testing::Test {
protected:
    // Kestrum with its main window on the primary monitor, out of the way of
    // what is recorded; no countdown.
    KestrumProcess& startKestrum(bool microphone = false)
    {
        session.setPreference("active_tab", "record");
        session.setPreference("countdown_time", 0);
        session.setPreference("record_system_audio", false);
        session.setPreference("record_mic_audio", microphone);
        KestrumProcess& instance = session.start();
        EXPECT_TRUE(window.waitShown() && window.moveTo(rig::screen("Prim").nativeGeometry.topLeft() + QPoint(80, 60))
                    && window.waitSettled());
        return instance;
    }

    // `kestrum record <what>`, the pick made with a click at `at` once
    // `overlays` overlays are up.
    bool record(KestrumProcess& instance, const char* what, int overlays, QPoint at)
    {
        instance.forgetLog();
        KestrumProcess& command = session.start({"record", what});
        if (!test::waitForAppOverlays(overlays)) {
            ADD_FAILURE() << "no overlays";
            return false;
        }
        rig::click(at);
        EXPECT_TRUE(command.waitFinished(rig::kTimeoutMs));
        EXPECT_EQ(command.exitCode(), 0) << command.standardError().toStdString();
        EXPECT_TRUE(test::waitForAppOverlaysGone());
        return command.exitCode() == 0 && instance.waitForLine("Capture started successfully").has_value();
    }

    StopOutput stop()
    {
        KestrumProcess& command = session.start({"stop", "--no-window"});
        StopOutput output;
        EXPECT_TRUE(command.waitFinished(rig::kTimeoutMs));
        output.exitCode = command.exitCode();
        output.path = QString::fromLocal8Bit(command.standardOutput()).trimmed();
        output.message = QString::fromLocal8Bit(command.standardError()).trimmed();
        return output;
    }

    // The recording stopped by itself: the file is finished, the player shows
    // it, and the notice says why. Answers the file.
    QString expectStoppedByItself(KestrumProcess& instance, const QString& why)
    {
        const std::optional<LogLine> saved = instance.waitForLine("Recording saved: ", rig::kTimeoutMs);
        EXPECT_TRUE(saved);
        if (!saved)
            return {};
        const QString path = QRegularExpression("Recording saved: (.*) \\(\\d+ bytes\\)").match(saved->text).captured(1);
        EXPECT_TRUE(instance.waitForLine("CapturedVideoDisplay: Loaded " + path, rig::kTimeoutMs));
        const std::optional<LogLine> told = instance.waitForLine("NoticeBar: warning notice: " + why, rig::kTimeoutMs);
        EXPECT_TRUE(told) << "no notice: " << why.toStdString();

        // `kestrum stop` afterwards: the file on stdout, why on stderr, status 1.
        const StopOutput stopped = stop();
        EXPECT_EQ(stopped.exitCode, 1);
        EXPECT_EQ(stopped.path, path);
        EXPECT_EQ(stopped.message, "kestrum: " + why);
        return path;
    }

    // A counter window with a title and an owner, as the window pick lists
    // only such windows (and none less than 100 pixels high).
    static bool showNamed(CounterWindow& counter)
    {
        const QString id = QString::number(counter.id());
        return rig::run("xdotool", {"set_window", "--name", "Counter", "--class", "counter", "--classname", "counter",
                                    id}) == 0
            && counter.show();
    }

    // Seconds of the engine's clock from the file's time zero to a later line.
    static double secondsUntil(KestrumProcess& instance, const QString& line)
    {
        const std::optional<LogLine> started = instance.waitForLine("Writing session started");
        const std::optional<LogLine> ended = instance.waitForLine(line);
        EXPECT_TRUE(started && ended);
        return started && ended ? ended->at - started->at : 0;
    }

    // The counters of the frames, in play order, with their times.
    static std::vector<std::pair<double, int>> counters(const QString& path)
    {
        std::vector<std::pair<double, int>> seen;
        test::forEachFrame(path, [&](double t, const QImage& image) {
            seen.emplace_back(t, CounterWindow::readCounter(image));
        });
        return seen;
    }

    KestrumSession session;
    rig::MainWindow window;
};

}  // namespace

TEST_F(LostSourceOnRig, ARemovedMonitorEndsTheRecordingThere)
{
    ExtraMonitor monitor;
    ASSERT_TRUE(monitor.added());
    KestrumProcess& instance = startKestrum();
    ASSERT_TRUE(record(instance, "display", 4, ExtraMonitor::geometry().center()));
    // A moment of recording, then the monitor goes.
    const auto started = Clock::now();
    test::waitUntil([&] { return Clock::now() - started >= std::chrono::seconds(2); }, 60000);
    ASSERT_TRUE(monitor.remove());

    const QString path = expectStoppedByItself(instance, "The recorded display went away: the recording ended there.");
    ASSERT_FALSE(path.isEmpty());
    const Probe probe = ffprobe(path);
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(QSize(probe.width, probe.height), ExtraMonitor::geometry().size());
    // The file ends where the monitor went, not where the stop came.
    const double seconds = secondsUntil(instance, "Stream stopped with error");
    EXPECT_NEAR(probe.duration, seconds, 0.01 * seconds + 1.0 / 30) << "from the start to the loss: " << seconds;
    EXPECT_GE(probe.duration, 1.9);
}

TEST_F(LostSourceOnRig, AClosedWindowEndsTheRecordingOnItsLastRealFrame)
{
    const QRect prim = rig::screen("Left").nativeGeometry;
    CounterWindow counter(QRect(prim.topLeft() + QPoint(300, 300), QSize(400, 120)));
    ASSERT_TRUE(showNamed(counter));
    KestrumProcess& instance = startKestrum();
    ASSERT_TRUE(record(instance, "window", 1, counter.rootGeometry().center()));
    const auto started = Clock::now();
    test::waitUntil([&] { return Clock::now() - started >= std::chrono::seconds(2); }, 60000);
    counter.destroy();

    const QString path = expectStoppedByItself(instance, "The recorded window was closed: the recording ended there.");
    ASSERT_FALSE(path.isEmpty());
    const Probe probe = ffprobe(path);
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(QSize(probe.width, probe.height), QSize(400, 120));
    const double seconds = secondsUntil(instance, "Stream stopped with error");
    EXPECT_NEAR(probe.duration, seconds, 0.01 * seconds + 1.0 / 30) << "from the start to the close: " << seconds;
    // Every frame shows the counter, the last one too, and it never goes back.
    const auto seen = counters(path);
    ASSERT_GE(seen.size(), 20u);
    for (size_t i = 0; i < seen.size(); ++i) {
        ASSERT_GE(seen[i].second, 0) << "frame " << i << " of " << seen.size() << " at " << seen[i].first;
        if (i > 0) {
            EXPECT_GE(seen[i].second, seen[i - 1].second) << "frame " << i << " at " << seen[i].first;
        }
    }
}

TEST_F(LostSourceOnRig, AMinimisedWindowHoldsItsLastFrameUntilItComesBack)
{
    const QRect left = rig::screen("Left").nativeGeometry;
    CounterWindow counter(QRect(left.topLeft() + QPoint(300, 300), QSize(400, 120)));
    ASSERT_TRUE(showNamed(counter));
    KestrumProcess& instance = startKestrum();
    ASSERT_TRUE(record(instance, "window", 1, counter.rootGeometry().center()));
    const auto started = Clock::now();
    test::waitUntil([&] { return Clock::now() - started >= std::chrono::seconds(1); }, 60000);

    // Minimised (the window manager unmaps it) for a while, then back.
    const QString id = QString::number(counter.id());
    ASSERT_EQ(rig::run("xdotool", {"windowminimize", "--sync", id}), 0);
    const double hiddenTicks = counter.ticksAt(Clock::now());
    const auto hidden = Clock::now();
    test::waitUntil([&] { return Clock::now() - hidden >= std::chrono::seconds(2); }, 60000);
    ASSERT_TRUE(instance.running());
    EXPECT_FALSE(instance.logged("Stream stopped with error"));
    ASSERT_EQ(rig::run("xdotool", {"windowmap", "--sync", id}), 0);
    const double backTicks = counter.ticksAt(Clock::now());
    const auto back = Clock::now();
    test::waitUntil([&] { return Clock::now() - back >= std::chrono::seconds(2); }, 60000);

    const StopOutput stopped = stop();
    EXPECT_EQ(stopped.exitCode, 0) << stopped.message.toStdString();
    ASSERT_FALSE(stopped.path.isEmpty());
    EXPECT_FALSE(instance.logged("Stream stopped with error"));
    const Probe probe = ffprobe(stopped.path);
    EXPECT_EQ(QSize(probe.width, probe.height), QSize(400, 120));
    const double seconds = secondsUntil(instance, "Stopping capture");
    EXPECT_NEAR(probe.duration, seconds, 0.01 * seconds + 1.0 / 30);

    // Real frames from before it went, held while it was away, and counting
    // on after it came back. A window shown again shows its background until
    // its program repaints it (this one on its next tick, or at once
    // unpainted): such frames, and only after the window's return, show no
    // counter (a counter of 0 never shows: it ran before the recording).
    const auto seen = counters(stopped.path);
    ASSERT_FALSE(seen.empty());
    int before = 0, after = 0, unpainted = 0, last = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].second <= 0) {
            EXPECT_GE(last, hiddenTicks - 2) << "frame " << i << " at " << seen[i].first << " before the return";
            ++unpainted;
            continue;
        }
        EXPECT_GE(seen[i].second, last) << "frame " << i << " at " << seen[i].first;
        last = seen[i].second;
        before += seen[i].second < hiddenTicks;
        after += seen[i].second > backTicks;
    }
    EXPECT_LE(unpainted, 10);
    EXPECT_GT(before, 5);
    EXPECT_GT(after, 10) << "frames after the window came back";
    // Nothing shown while it was away was painted then.
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [&](const auto& f) {
        return f.second > hiddenTicks + 2 && f.second < backTicks - 2;
    }));
}

TEST_F(LostSourceOnRig, AMicrophoneThatAppearsLaterIsRecordedAndOneThatIsMissingIsTold)
{
    test::PrivateSoundServer sound;
    ASSERT_TRUE(sound.running()) << sound.log().toStdString();
    KestrumProcess& instance = startKestrum(true);
    const QPoint onTop = rig::screen("Top").nativeGeometry.center();

    // No microphone yet (the sound server only has outputs): told at the
    // start and at the stop; the file has no sound track.
    ASSERT_TRUE(record(instance, "display", 3, onTop));
    const QString missing = "No microphone was found: the recording has no microphone sound.";
    EXPECT_TRUE(instance.waitForLine("NoticeBar: warning notice: Recording started", rig::kTimeoutMs));
    EXPECT_TRUE(instance.logged(missing));
    const StopOutput without = stop();
    EXPECT_EQ(without.exitCode, 1);
    EXPECT_EQ(without.message, "kestrum: " + missing);
    ASSERT_FALSE(without.path.isEmpty());
    EXPECT_TRUE(instance.waitForLine("NoticeBar: warning notice: " + missing, rig::kTimeoutMs));
    EXPECT_EQ(ffprobe(without.path).videoCodec, "h264");
    EXPECT_EQ(ffprobe(without.path).audioCodec, "");

    // Plugged in now, with Kestrum running: the next recording takes it.
    ASSERT_EQ(rig::run("pactl", {"load-module", "module-remap-source", "master=mic.monitor", "source_name=testmic",
                                 "source_properties=device.description=TestMic"}),
              0);
    test::TonePlayer microphone("mic", 1250);
    ASSERT_TRUE(microphone.ok() && microphone.waitUntilMonitored());
    microphone.startTone();
    ASSERT_TRUE(record(instance, "display", 3, onTop));
    EXPECT_TRUE(instance.waitForLine("Initializing microphone recording from: TestMic"));
    EXPECT_TRUE(instance.waitForLine("NoticeBar: success notice: Recording started", rig::kTimeoutMs));
    const auto started = Clock::now();
    test::waitUntil([&] { return Clock::now() - started >= std::chrono::seconds(2); }, 60000);
    const StopOutput with = stop();
    EXPECT_EQ(with.exitCode, 0) << with.message.toStdString();
    EXPECT_TRUE(with.message.isEmpty());
    ASSERT_FALSE(with.path.isEmpty());
    EXPECT_EQ(ffprobe(with.path).audioCodec, "aac");
    const test::DecodedAudio audio = test::decodeAudio(with.path);
    ASSERT_GT(audio.samples.size(), size_t(audio.sampleRate));
    // The middle of the track, away from the edges where the tone may not sound yet.
    const size_t quarter = audio.samples.size() / 4;
    EXPECT_GT(test::toneLevel(audio.samples.data() + quarter, 2 * quarter, audio.sampleRate, 1250), 0.05);
}
