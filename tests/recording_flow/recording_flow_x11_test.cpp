// Recording from the main window on the X rig: the real kestrum binary in a
// HOME of its own, driven from outside with xdotool; the clipboard read back
// with xclip and the recorded files with ffprobe and ffmpeg.

#include "app_spine/fake_dashboard_services.h"
#include "core/services/preference_keys.h"
#include "core/widgets/icon_text_button.h"
#include "core/widgets/image_action_buttons.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/dashboard/toolbar/dashboard_toolbar.h"
#include "host/interactive/area_geometry.h"
#include "my_app.h"
#include "platform/platform_factory.h"
#include "recording/sound_server.h"
#include "support/qt_wait.h"
#include "support/rig/file_probe.h"
#include "support/rig/kestrum_session.h"
#include "support/rig/main_window.h"
#include "support/rig/overlay_probe.h"
#include "support/rig/rig_clipboard.h"
#include "support/rig/rig_screens.h"
#include "support/rig/x11_rig.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace kestrum;
namespace rig = kestrum::test::rig;
using rig::clipboardText;
using test::KestrumProcess;
using test::KestrumSession;
using test::LogLine;

namespace {

using rig::ffprobe;
using Probe = rig::FileProbe;

// Strength of one frequency in a stretch of samples (Goertzel); about 0.5 for a full-scale sine.
double toneLevel(const std::vector<float>& samples, int rate, double frequency)
{
    if (samples.empty())
        return 0;
    const double w = 2 * M_PI * frequency / rate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return std::sqrt(std::max(0.0, power)) / samples.size();
}

// The middle of the sound track as mono floats at 48 kHz.
std::vector<float> soundOf(const QString& path)
{
    QByteArray pcm;
    rig::run("ffmpeg", {"-v", "error", "-i", path, "-vn", "-ac", "1", "-ar", "48000", "-f", "f32le", "-"}, &pcm);
    std::vector<float> samples(pcm.size() / sizeof(float));
    std::memcpy(samples.data(), pcm.constData(), samples.size() * sizeof(float));
    if (samples.size() > 48000)
        samples = std::vector<float>(samples.begin() + samples.size() / 4, samples.end() - samples.size() / 4);
    return samples;
}

// A window of this process whose colour changes every frame, so that the
// recordings have something moving.
class AnimatedWindow : public QWidget {
public:
    AnimatedWindow(const QString& title, QRect geometry)
    {
        setWindowTitle(title);
        setGeometry(geometry);
        timer_.setInterval(40);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            ++frame_;
            update();
        });
        timer_.start();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromHsv((frame_ * 7) % 360, 200, 230));
        p.fillRect(QRect((frame_ * 9) % width(), 0, 40, height()), Qt::black);
    }

private:
    QTimer timer_;
    int frame_ = 0;
};

// The application in a session of its own, on the record tab without a
// countdown, and its main window.
struct App {
    explicit App(const QString& recordingMode, bool systemAudio = false, bool microphone = false)
    {
        session.setPreference("active_tab", "record");
        session.setPreference("recording_mode", recordingMode);
        session.setPreference("countdown_time", 0);
        session.setPreference("record_system_audio", systemAudio);
        session.setPreference("record_mic_audio", microphone);
        process = &session.start();
    }

    // Waits for the main window, moves it to `at` and waits until it is still.
    bool show(QPoint at) { return window.waitShown() && window.moveTo(at) && window.waitSettled(); }

    KestrumSession session;
    KestrumProcess* process = nullptr;
    rig::MainWindow window;
};

class RecordingOnRig : public ::testing::Test {
protected:
    static QPoint onPrimary() { return rig::screen("Prim").nativeGeometry.topLeft() + QPoint(80, 60); }

    // Where the copy button of a shown recording is in a main window of this
    // size: the same dashboard, laid out here with the same fonts.
    static QPoint copyButtonIn(QSize window)
    {
        {
            QSettings settings;
            settings.setValue(app::prefs::followSystemLocale, false);
            settings.setValue(app::prefs::languageCode, "en");
            settings.setValue(app::prefs::countryCode, "US");
            settings.setValue(app::prefs::activeTab, "record");
        }
        auto outcomes = std::make_shared<test::FakeOutcomes>();
        test::FakeDevices devices;
        app::MyApp probe(test::fakeServices(outcomes, &devices));
        probe.setAttribute(Qt::WA_DontShowOnScreen);
        probe.resize(window);
        probe.show();
        test::waitUntil([&] { return probe.appLocale() == app::AppLocale::enUS(); });
        app::DashboardState& state = probe.dashboard()->state();
        state.activeTab = "record";
        state.recordedVideoPath = "/nonexistent/recording.mp4";
        probe.dashboard()->rebuild();
        // Where the tool bar puts it once every pending layout has run.
        std::optional<QPoint> at;
        test::waitUntil([&] {
            QWidget* copy = probe.dashboard()->toolbar()->imageActions()->copyButton();
            if (!copy || !copy->isVisible())
                return false;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QPoint now = copy->mapTo(&probe, copy->rect().center());
            const bool laidOut = at == now;
            at = now;
            return laidOut;
        });
        return at.value_or(QPoint());
    }

    static QPoint confirmButton(const platform::Screen& s, const QRect& area)
    {
        return rig::areaConfirmButton(s, area, host::CaptureMode::recording);
    }

    // Records for about three seconds after pick() chose what, stops, checks
    // the player and the clipboard, and answers the file with the time the
    // engine's clock ran between start and stop.
    struct Recorded {
        QString path;
        double seconds = 0;
    };
    // overlays: how many the pick shows (3 for the monitors, at least 1 for windows).
    Recorded record(App& app, int overlays, const std::function<void()>& pick)
    {
        Recorded result;
        KestrumProcess& log = *app.process;
        log.forgetLog();
        app.window.pressMainButton();
        EXPECT_TRUE(test::waitForAppOverlays(overlays));
        pick();
        const std::optional<LogLine> started = log.waitForLine("High-quality recording started successfully");
        EXPECT_TRUE(started);
        EXPECT_TRUE(test::waitForAppOverlaysGone());
        if (!started)
            return result;
        // About three seconds of recording, by the clock.
        QElapsedTimer recording;
        recording.start();
        test::waitUntil([&] { return recording.elapsed() >= 3000; }, 3000 + rig::kTimeoutMs);
        app.window.pressMainButton();
        const std::optional<LogLine> saved = log.waitForLine("Recording saved: ", rig::kTimeoutMs);
        // The engine's own lines mark the file's time zero and its end; the
        // window's lines lag them by however long the channel took under load.
        const std::optional<LogLine> clockStarted = log.waitForLine("Writing session started");
        const std::optional<LogLine> stopping = log.waitForLine("Stopping capture");
        EXPECT_TRUE(clockStarted && stopping && saved);
        if (!clockStarted || !stopping || !saved)
            return result;
        const QRegularExpression savedLine("Recording saved: (.*) \\((\\d+) bytes\\)");
        result.path = savedLine.match(saved->text).captured(1);
        result.seconds = stopping->at - clockStarted->at;
        EXPECT_GT(savedLine.match(saved->text).captured(2).toLongLong(), 1000);

        // The player shows the file.
        EXPECT_TRUE(log.waitForLine("CapturedVideoDisplay: Loaded " + result.path, rig::kTimeoutMs));

        // Copy puts the file itself on the clipboard.
        rig::clearClipboard();
        app.window.clickAt(copyButtonIn(app.window.geometry().size()));
        EXPECT_TRUE(test::waitUntil([] { return !clipboardText("text/uri-list").isEmpty(); }, rig::kTimeoutMs));
        EXPECT_EQ(QUrl(clipboardText("text/uri-list").trimmed()).toLocalFile(), result.path);
        return result;
    }

    static void expectDuration(const Probe& probe, double seconds)
    {
        // The file runs from its first frame to the stop: within 1 %, and
        // never off by more than the one frame a recording ends in.
        EXPECT_NEAR(probe.duration, seconds, 0.01 * seconds + 1.0 / 30) << "between start and stop: " << seconds;
    }

};

}  // namespace

TEST_F(RecordingOnRig, ADisplayRecordingPlaysAndCopies)
{
    const platform::Screen& top = rig::screen("Top");
    AnimatedWindow moving("Kestrum Recording Animation", QRect(top.nativeGeometry.topLeft() + QPoint(100, 100), QSize(500, 400)));
    App app("fullscreen");
    ASSERT_TRUE(app.show(onPrimary()));

    const Recorded recorded = record(app, 3, [&] { rig::click(top.nativeGeometry.topLeft() + QPoint(900, 800)); });
    ASSERT_FALSE(recorded.path.isEmpty());
    const Probe probe = ffprobe(recorded.path);
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(QSize(probe.width, probe.height), top.nativeGeometry.size());
    expectDuration(probe, recorded.seconds);
    EXPECT_TRUE(probe.audioCodec.isEmpty()) << "no sound asked for, no sound track";
}

TEST_F(RecordingOnRig, AnAreaRecordingHasTheDraggedSize)
{
    const platform::Screen& top = rig::screen("Top");
    AnimatedWindow moving("Kestrum Recording Animation", QRect(top.nativeGeometry.topLeft() + QPoint(80, 80), QSize(600, 500)));
    App app("area");
    ASSERT_TRUE(app.show(onPrimary()));

    const QRect area(120, 100, 480, 320);  // in the Top monitor's pixels
    const Recorded recorded = record(app, 3, [&] {
        ASSERT_TRUE(rig::dragArea(top, area, host::CaptureMode::recording));
        rig::click(confirmButton(top, area));
    });
    ASSERT_FALSE(recorded.path.isEmpty());
    const Probe probe = ffprobe(recorded.path);
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(QSize(probe.width, probe.height), area.size());
    expectDuration(probe, recorded.seconds);
}

TEST_F(RecordingOnRig, AWindowRecordingHasTheWindowsSize)
{
    const platform::Screen& left = rig::screen("Left");
    AnimatedWindow moving("Kestrum Recording Window", QRect(left.nativeGeometry.topLeft() + QPoint(300, 200), QSize(640, 360)));
    App app("window");
    ASSERT_TRUE(app.show(onPrimary()));
    // Once the window manager has given it its place.
    uint32_t shown = 0;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QList<uint32_t> ids = rig::visibleWindows("^Kestrum Recording Window$");
            shown = ids.isEmpty() ? 0 : ids.first();
            return shown != 0 && rig::isManaged(shown);
        },
        rig::kTimeoutMs));
    const QRect client = rig::windowGeometry(shown);

    const Recorded recorded = record(app, 1, [&] { rig::click(client.topLeft() + QPoint(200, 150)); });
    ASSERT_FALSE(recorded.path.isEmpty());
    const Probe probe = ffprobe(recorded.path);
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(QSize(probe.width, probe.height), client.size());
    expectDuration(probe, recorded.seconds);
}

TEST_F(RecordingOnRig, TheSoundTogglesRecordTheirSound)
{
    test::PrivateSoundServer sound;
    ASSERT_TRUE(sound.running()) << sound.log().toStdString();
    // A microphone the media devices list (they hide monitors): the "mic" sink's sound.
    ASSERT_EQ(rig::run("pactl", {"load-module", "module-remap-source", "master=mic.monitor", "source_name=testmic",
                                 "source_properties=device.description=TestMic"}),
              0);
    test::TonePlayer speakers("out", 440);
    test::TonePlayer microphone("mic", 1250);
    ASSERT_TRUE(speakers.ok() && microphone.ok());
    ASSERT_TRUE(speakers.waitUntilMonitored() && microphone.waitUntilMonitored());
    speakers.startTone();
    microphone.startTone();

    struct Case {
        bool systemAudio, microphone;
    };
    for (const Case c : {Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "system " << c.systemAudio << " mic " << c.microphone);
        const platform::Screen& top = rig::screen("Top");
        App app("fullscreen", c.systemAudio, c.microphone);
        ASSERT_TRUE(app.show(onPrimary()));
        const Recorded recorded = record(app, 3, [&] { rig::click(top.nativeGeometry.topLeft() + QPoint(900, 800)); });
        ASSERT_FALSE(recorded.path.isEmpty());
        const Probe probe = ffprobe(recorded.path);
        EXPECT_EQ(probe.audioCodec, "aac");
        const std::vector<float> samples = soundOf(recorded.path);
        EXPECT_GT(toneLevel(samples, 48000, 440), 0.05) << "the speakers' tone";
        if (c.microphone)
            EXPECT_GT(toneLevel(samples, 48000, 1250), 0.05) << "the microphone's tone";
        else
            EXPECT_LT(toneLevel(samples, 48000, 1250), 0.01);
    }
}
