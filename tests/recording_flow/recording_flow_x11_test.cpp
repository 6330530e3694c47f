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
#include "x11_rig.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace kestrum;
namespace rig = kestrum::test::rig;

namespace {

QRect windowGeometry(uint32_t id)
{
    QByteArray out;
    rig::run("xwininfo", {"-id", QString::number(id)}, &out);
    const auto number = [&](const char* label) {
        const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(QString::fromUtf8(out)).captured(1).toInt();
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")};
}

QString clipboardText(const char* target)
{
    QByteArray out;
    if (rig::run("xclip", {"-selection", "clipboard", "-t", target, "-o"}, &out) != 0)
        return {};
    return QString::fromUtf8(out);
}

// What ffprobe reads from a file.
struct Probe {
    QString videoCodec;
    int width = 0, height = 0;
    double duration = 0;
    QString audioCodec;
};

Probe ffprobe(const QString& path)
{
    QByteArray out;
    rig::run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height:format=duration",
                         "-of", "json", path},
             &out);
    const QJsonObject root = QJsonDocument::fromJson(out).object();
    Probe probe;
    probe.duration = root.value("format").toObject().value("duration").toString().toDouble();
    for (const QJsonValue& s : root.value("streams").toArray()) {
        const QJsonObject stream = s.toObject();
        if (stream.value("codec_type").toString() == "video") {
            probe.videoCodec = stream.value("codec_name").toString();
            probe.width = stream.value("width").toInt();
            probe.height = stream.value("height").toInt();
        } else if (stream.value("codec_type").toString() == "audio") {
            probe.audioCodec = stream.value("codec_name").toString();
        }
    }
    return probe;
}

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

// One log line of the application and when it was written (seconds since its start).
struct LogLine {
    double at;
    QString text;
};

// The application in a HOME of its own, with its preferences written before
// it starts; its log lines carry their time.
class Kestrum {
public:
    explicit Kestrum(const QString& recordingMode, bool systemAudio = false, bool microphone = false)
    {
        const QString home = home_.path();
        for (const char* dir : {".config/Kestrum", ".local/share", ".cache", ".runtime"})
            QDir(home).mkpath(QString::fromLatin1(dir));
        QFile::setPermissions(home + "/.runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            QSettings prefs(home + "/.config/Kestrum/Kestrum.conf", QSettings::IniFormat);
            prefs.setValue("active_tab", "record");
            prefs.setValue("recording_mode", recordingMode);
            prefs.setValue("countdown_time", 0);
            prefs.setValue("record_system_audio", systemAudio);
            prefs.setValue("record_mic_audio", microphone);
            prefs.setValue("followSystemLocale", false);
            prefs.setValue("languageCode", "en");
            prefs.setValue("countryCode", "US");
            prefs.setValue("themeMode", "light");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", home + "/.runtime");
        env.insert("QT_MESSAGE_PATTERN", "%{time process}|%{message}");
        env.remove("QT_QPA_PLATFORM");
        env.remove("QT_SCALE_FACTOR");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process_, &QProcess::readyRead, [this] { readLog(); });
        process_.start(qEnvironmentVariable("KESTRUM_BINARY_DIR") + "/bin/kestrum", {});
    }
    ~Kestrum()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    bool waitShown(QPoint at)
    {
        const bool shown = test::waitUntil(
            [&] {
                const QList<uint32_t> ids = rig::visibleWindows("^Kestrum$");
                window_ = ids.isEmpty() ? 0 : ids.first();
                return window_ != 0;
            },
            15000);
        if (!shown)
            return false;
        rig::run("xdotool", {"windowmove", QString::number(window_), QString::number(at.x()), QString::number(at.y())});
        const bool moved = test::waitUntil([&] { return (geometry().topLeft() - at).manhattanLength() < 80; });
        test::spin(1000);
        return moved;
    }
    QRect geometry() const { return windowGeometry(window_); }
    void clickAt(QPoint local) const { rig::click(geometry().topLeft() + local); }
    // The tool bar's main button (New, or Stop while recording).
    void pressMainButton() const { clickAt(QPoint(30, 32)); }

    // The first line that contains text, once it is written.
    std::optional<LogLine> waitForLine(const QString& text, int timeoutMs = 15000)
    {
        std::optional<LogLine> found;
        test::waitUntil(
            [&] {
                readLog();
                for (const LogLine& line : log_) {
                    if (line.text.contains(text)) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }
    void forgetLog() { log_.clear(); }

private:
    void readLog()
    {
        pending_ += process_.readAll();
        int end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending_.left(end));
            pending_.remove(0, end + 1);
            fprintf(stderr, "kestrum: %s\n", qPrintable(line));
            const int bar = line.indexOf('|');
            log_.push_back({bar > 0 ? line.left(bar).trimmed().toDouble() : -1, line.mid(bar + 1)});
        }
    }

    QTemporaryDir home_;
    QProcess process_;
    QByteArray pending_;
    std::vector<LogLine> log_;
    uint32_t window_ = 0;
};

bool waitForOverlays()
{
    const bool shown = test::waitUntil([] { return !rig::visibleWindows("Overlay").isEmpty(); }, 10000);
    test::spin(500);
    return shown;
}

bool waitForOverlaysGone()
{
    return test::waitUntil([] { return rig::visibleWindows("Overlay").isEmpty(); }, 10000);
}

class RecordingOnRig : public ::testing::Test {
protected:
    void SetUp() override { screens = platform::sharedPlatform()->screens().screens(); }

    const platform::Screen& screen(const char* name) const
    {
        for (const platform::Screen& s : screens) {
            if (s.name == QLatin1String(name))
                return s;
        }
        static platform::Screen none;
        ADD_FAILURE() << "no screen " << name;
        return none;
    }
    QPoint onPrimary() const { return screen("Prim").nativeGeometry.topLeft() + QPoint(80, 60); }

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
        test::spin(200);
        QWidget* copy = probe.dashboard()->toolbar()->imageActions()->copyButton();
        return copy->mapTo(&probe, copy->rect().center());
    }

    static QPoint confirmButton(const platform::Screen& s, const QRect& area)
    {
        return rig::areaConfirmButton(s, area, host::CaptureMode::recording);
    }

    // Records for about three seconds after pick() chose what, stops, checks
    // the player and the clipboard, and answers the file with the time between
    // the host's start and the stop request.
    struct Recorded {
        QString path;
        double seconds = 0;
    };
    Recorded record(Kestrum& app, const std::function<void()>& pick)
    {
        Recorded result;
        app.forgetLog();
        app.pressMainButton();
        EXPECT_TRUE(waitForOverlays());
        pick();
        const std::optional<LogLine> started = app.waitForLine("High-quality recording started successfully");
        EXPECT_TRUE(started);
        EXPECT_TRUE(waitForOverlaysGone());
        if (!started)
            return result;
        test::spin(3000);
        app.pressMainButton();
        const std::optional<LogLine> stopping = app.waitForLine("Stopping macOS recording...");
        const std::optional<LogLine> saved = app.waitForLine("Recording saved: ", 30000);
        EXPECT_TRUE(stopping && saved);
        if (!stopping || !saved)
            return result;
        const QRegularExpression savedLine("Recording saved: (.*) \\((\\d+) bytes\\)");
        result.path = savedLine.match(saved->text).captured(1);
        result.seconds = stopping->at - started->at;
        EXPECT_GT(savedLine.match(saved->text).captured(2).toLongLong(), 1000);

        // The player shows the file.
        EXPECT_TRUE(app.waitForLine("CapturedVideoDisplay: Loaded " + result.path, 20000));

        // Copy puts the file itself on the clipboard.
        rig::run("xclip", {"-selection", "clipboard", "-i", "/dev/null"});
        app.clickAt(copyButtonIn(app.geometry().size()));
        EXPECT_TRUE(test::waitUntil([] { return !clipboardText("text/uri-list").isEmpty(); }, 10000));
        EXPECT_EQ(QUrl(clipboardText("text/uri-list").trimmed()).toLocalFile(), result.path);
        return result;
    }

    static void expectDuration(const Probe& probe, double seconds)
    {
        // The file runs from its first frame to the stop: within 1 %, and
        // never off by more than the one frame a recording ends in.
        EXPECT_NEAR(probe.duration, seconds, 0.01 * seconds + 1.0 / 30) << "between start and stop: " << seconds;
    }

    platform::ScreenList screens;
};

}  // namespace

TEST_F(RecordingOnRig, ADisplayRecordingPlaysAndCopies)
{
    const platform::Screen& top = screen("Top");
    AnimatedWindow moving("Kestrum Recording Animation", QRect(top.nativeGeometry.topLeft() + QPoint(100, 100), QSize(500, 400)));
    Kestrum app("fullscreen");
    ASSERT_TRUE(app.waitShown(onPrimary()));

    const Recorded recorded = record(app, [&] { rig::click(top.nativeGeometry.topLeft() + QPoint(900, 800)); });
    ASSERT_FALSE(recorded.path.isEmpty());
    const Probe probe = ffprobe(recorded.path);
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(QSize(probe.width, probe.height), top.nativeGeometry.size());
    expectDuration(probe, recorded.seconds);
    EXPECT_TRUE(probe.audioCodec.isEmpty()) << "no sound asked for, no sound track";
}

TEST_F(RecordingOnRig, AnAreaRecordingHasTheDraggedSize)
{
    const platform::Screen& top = screen("Top");
    AnimatedWindow moving("Kestrum Recording Animation", QRect(top.nativeGeometry.topLeft() + QPoint(80, 80), QSize(600, 500)));
    Kestrum app("area");
    ASSERT_TRUE(app.waitShown(onPrimary()));

    const QRect area(120, 100, 480, 320);  // in the Top monitor's pixels
    const Recorded recorded = record(app, [&] {
        const QPoint origin = top.nativeGeometry.topLeft();
        rig::drag(origin + area.topLeft(), origin + area.topLeft() + QPoint(area.width(), area.height()));
        test::spin(300);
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
    const platform::Screen& left = screen("Left");
    AnimatedWindow moving("Kestrum Recording Window", QRect(left.nativeGeometry.topLeft() + QPoint(300, 200), QSize(640, 360)));
    Kestrum app("window");
    ASSERT_TRUE(app.waitShown(onPrimary()));
    ASSERT_TRUE(test::waitUntil([&] { return !rig::visibleWindows("^Kestrum Recording Window$").isEmpty(); }));
    test::spin(500);
    const QRect client = windowGeometry(rig::visibleWindows("^Kestrum Recording Window$").first());

    const Recorded recorded = record(app, [&] { rig::click(client.topLeft() + QPoint(200, 150)); });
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
    speakers.startTone();
    microphone.startTone();

    struct Case {
        bool systemAudio, microphone;
    };
    for (const Case c : {Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "system " << c.systemAudio << " mic " << c.microphone);
        const platform::Screen& top = screen("Top");
        Kestrum app("fullscreen", c.systemAudio, c.microphone);
        ASSERT_TRUE(app.waitShown(onPrimary()));
        const Recorded recorded = record(app, [&] { rig::click(top.nativeGeometry.topLeft() + QPoint(900, 800)); });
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
