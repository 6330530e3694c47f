// The kestrum binary on the X rig, used the way a key binding or a script
// uses it: commands handed to the running instance, files written with --save,
// exit codes and messages read back.

#include "host/interactive/area_geometry.h"
#include "kestrum_session.h"
#include "platform/platform_factory.h"
#include "support/qt_wait.h"
#include "x11_rig.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>

using namespace kestrum;
namespace rig = kestrum::test::rig;
using test::exitCodeOf;
using test::KestrumSession;

namespace {

QList<uint32_t> mainWindows() { return rig::visibleWindows("^Kestrum$"); }

bool waitForMainWindow() { return test::waitUntil([] { return !mainWindows().isEmpty(); }, 20000); }

bool waitForOverlays()
{
    const bool shown = test::waitUntil([] { return !rig::visibleWindows("Overlay").isEmpty(); }, 20000);
    test::spin(500);  // the overlays take the keyboard and paint once mapped
    return shown;
}

bool waitForOverlaysGone()
{
    return test::waitUntil([] { return rig::visibleWindows("Overlay").isEmpty(); }, 10000);
}

// What ffprobe reads from a recorded file: "codec_name=h264", "width=…",
// "height=…" and "duration=…".
QMap<QString, QString> probeVideo(const QString& path)
{
    QByteArray out;
    rig::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                         "stream=codec_name,width,height:format=duration", "-of", "default=noprint_wrappers=1", path},
             &out);
    QMap<QString, QString> values;
    for (const QByteArray& line : out.split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            values.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)).trimmed());
    }
    return values;
}

uint32_t activeWindow()
{
    QByteArray out;
    if (rig::run("xdotool", {"getactivewindow"}, &out) != 0)
        return 0;
    return out.trimmed().toUInt();
}

class CommandLineOnRig : public ::testing::Test {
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

    static QPoint confirmButton(const platform::Screen& s, const QRect& area)
    {
        return rig::areaConfirmButton(s, area, host::CaptureMode::screenshot);
    }

    // Starts the instance with its window, moved onto the primary monitor
    // (which no test captures).
    void startInstance(KestrumSession& session)
    {
        session.start({});
        ASSERT_TRUE(waitForMainWindow());
        const QPoint at = screen("Prim").nativeGeometry.topLeft() + QPoint(80, 60);
        rig::run("xdotool", {"windowmove", QString::number(mainWindows().first()), QString::number(at.x()),
                             QString::number(at.y())});
        test::spin(500);
    }

    platform::ScreenList screens;
};

}  // namespace

TEST_F(CommandLineOnRig, ALaterStartHandsItsCommandToTheRunningInstance)
{
    KestrumSession session;
    startInstance(session);
    const qint64 first = session.instancePid();
    ASSERT_GT(first, 0);

    QProcess& capture = session.start({"capture", "display"});
    ASSERT_TRUE(waitForOverlays());
    EXPECT_EQ(capture.state(), QProcess::Running);  // it waits for the pick
    const platform::Screen& top = screen("Top");
    rig::click(top.nativeGeometry.topLeft() + QPoint(640, 700));
    ASSERT_TRUE(session.run(capture));
    EXPECT_EQ(exitCodeOf(capture), 0) << capture.readAllStandardError().toStdString();
    EXPECT_TRUE(waitForOverlaysGone());
    EXPECT_EQ(session.instancePid(), first);
    EXPECT_EQ(mainWindows().size(), 1);

    // A folder that does not exist is refused before any overlay shows.
    QProcess& refused = session.start({"capture", "area", "--save", session.home() + "/missing/out.png"});
    ASSERT_TRUE(session.run(refused));
    EXPECT_EQ(exitCodeOf(refused), 2);
    EXPECT_TRUE(refused.readAllStandardError().startsWith("kestrum: cannot save to "));
    EXPECT_TRUE(rig::visibleWindows("Overlay").isEmpty());

}

TEST_F(CommandLineOnRig, AStartWithoutCommandBringsTheWindowBack)
{
    KestrumSession session;
    startInstance(session);
    const uint32_t window = mainWindows().first();
    rig::run("xdotool", {"windowminimize", QString::number(window)});
    ASSERT_TRUE(test::waitUntil([] { return mainWindows().isEmpty(); }));

    QProcess& again = session.start({});
    ASSERT_TRUE(session.run(again));
    EXPECT_EQ(exitCodeOf(again), 0);
    EXPECT_TRUE(test::waitUntil([&] { return mainWindows() == QList<uint32_t>{window}; }));
    EXPECT_TRUE(test::waitUntil([&] { return activeWindow() == window; }));
}

TEST_F(CommandLineOnRig, AfterACrashAFreshInstanceStarts)
{
    KestrumSession session;
    startInstance(session);
    const qint64 crashed = session.instancePid();
    ASSERT_GT(crashed, 0);
    ::kill(pid_t(crashed), SIGKILL);
    ASSERT_TRUE(test::waitUntil([&] { return mainWindows().isEmpty() && session.instancePid() == 0; }));
    // What the crashed one left behind is still there, and must not be obeyed.
    EXPECT_TRUE(QFile::exists(session.lockFile()));
    EXPECT_TRUE(QFile::exists(session.socketFile()));

    QProcess& fresh = session.start({});
    ASSERT_TRUE(waitForMainWindow());
    EXPECT_EQ(fresh.state(), QProcess::Running);
    EXPECT_EQ(session.instancePid(), fresh.processId());

    // And it takes commands.
    QProcess& capture = session.start({"capture", "area"});
    ASSERT_TRUE(waitForOverlays());
    rig::key("Escape");
    ASSERT_TRUE(session.run(capture));
    EXPECT_EQ(exitCodeOf(capture), 1);
    EXPECT_EQ(capture.readAllStandardError(), "kestrum: screenshot cancelled\n");
}

TEST_F(CommandLineOnRig, SaveWritesExactlyThePickedAreaAndEscapeWritesNothing)
{
    const platform::Screen& top = screen("Top");
    rig::PatternWindow pattern("Kestrum Command Line Pattern", rig::patternImage({700, 500}, 11),
                               top.nativeGeometry.topLeft() + QPoint(50, 50));
    ASSERT_TRUE(pattern.waitShown());
    test::spin(300);
    pattern.freeze();

    // Nothing runs yet: the command starts Kestrum in the background and
    // returns when the screenshot is saved.
    KestrumSession session;
    const QString out = session.home() + "/out.png";
    QProcess& capture = session.start({"capture", "area", "--save", "out.png", "--no-window"});
    ASSERT_TRUE(waitForOverlays());
    const QRect area(150, 120, 400, 250);  // in the Top monitor's pixels
    const QPoint origin = top.nativeGeometry.topLeft();
    rig::drag(origin + area.topLeft(), origin + area.topLeft() + QPoint(area.width(), area.height()));
    test::spin(300);
    rig::click(confirmButton(top, area));
    ASSERT_TRUE(session.run(capture));
    EXPECT_EQ(exitCodeOf(capture), 0) << capture.readAllStandardError().toStdString();
    EXPECT_EQ(capture.readAllStandardOutput(), (out + "\n").toUtf8());
    const QImage saved(out, "PNG");
    ASSERT_EQ(saved.size(), area.size());
    EXPECT_EQ(rig::differingPixels(saved, rig::grabRoot(area.translated(origin))), 0);
    EXPECT_TRUE(waitForOverlaysGone());
    EXPECT_TRUE(mainWindows().isEmpty());  // --no-window
    const qint64 background = session.instancePid();
    EXPECT_GT(background, 0);

    // The background instance survives its overlays closing and takes the next one.
    const QString cancelled = session.home() + "/cancelled.png";
    QProcess& escape = session.start({"capture", "area", "--save", cancelled});
    ASSERT_TRUE(waitForOverlays());
    rig::key("Escape");
    ASSERT_TRUE(session.run(escape));
    EXPECT_EQ(exitCodeOf(escape), 1);
    EXPECT_EQ(escape.readAllStandardError(), "kestrum: screenshot cancelled\n");
    EXPECT_FALSE(QFile::exists(cancelled));
    EXPECT_EQ(session.instancePid(), background);

    // A file is never overwritten: a taken name is refused before the
    // overlays; a link planted while they show makes the save fail, and
    // neither the link nor what it points to is written.
    QProcess& taken = session.start({"capture", "area", "--save", out});
    ASSERT_TRUE(session.run(taken));
    EXPECT_EQ(exitCodeOf(taken), 2);
    EXPECT_EQ(taken.readAllStandardError(), ("kestrum: cannot save to " + out + ": it already exists\n").toUtf8());
    EXPECT_TRUE(rig::visibleWindows("Overlay").isEmpty());
    EXPECT_EQ(QImage(out, "PNG").size(), area.size());
    const QString planted = session.home() + "/planted.png";
    const QString target = session.home() + "/target.png";
    QProcess& raced = session.start({"capture", "area", "--save", planted});
    ASSERT_TRUE(waitForOverlays());
    ASSERT_TRUE(QFile::link(target, planted));
    rig::drag(origin + area.topLeft(), origin + area.topLeft() + QPoint(area.width(), area.height()));
    test::spin(300);
    rig::click(confirmButton(top, area));
    ASSERT_TRUE(session.run(raced));
    EXPECT_EQ(exitCodeOf(raced), 1);
    EXPECT_TRUE(raced.readAllStandardError().startsWith("kestrum: screenshot failed: "));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(QFileInfo(planted).symLinkTarget(), target);

    QProcess& quit = session.start({"quit"});
    ASSERT_TRUE(session.run(quit));
    EXPECT_EQ(exitCodeOf(quit), 0);
    EXPECT_TRUE(test::waitUntil([&] { return session.instancePid() == 0; }));
    EXPECT_FALSE(QFile::exists(session.socketFile()));
}

TEST_F(CommandLineOnRig, RecordAndStopRunTheMainWindowsRecording)
{
    KestrumSession session;
    {
        // No countdown and no sound: the recording starts as the pick ends.
        QSettings prefs(session.home() + "/.config/Kestrum/Kestrum.conf", QSettings::IniFormat);
        prefs.setValue("countdown_time", 0);
        prefs.setValue("record_system_audio", false);
        prefs.setValue("record_mic_audio", false);
    }
    startInstance(session);
    QProcess& instance = *session.processes().front();
    const uint32_t window = mainWindows().first();

    // The command returns once the recording runs.
    const platform::Screen& top = screen("Top");
    QProcess& record = session.start({"record", "display"});
    ASSERT_TRUE(waitForOverlays());
    EXPECT_EQ(record.state(), QProcess::Running);  // it waits for the pick
    rig::click(top.nativeGeometry.topLeft() + QPoint(640, 700));
    ASSERT_TRUE(session.run(record));
    EXPECT_EQ(exitCodeOf(record), 0) << record.readAllStandardError().toStdString();
    EXPECT_TRUE(waitForOverlaysGone());

    // A second one is refused before any pick and keeps the running recording.
    QProcess& again = session.start({"record", "area"});
    ASSERT_TRUE(session.run(again));
    EXPECT_EQ(exitCodeOf(again), 1);
    EXPECT_EQ(again.readAllStandardError(), "kestrum: recording failed: Recording already in progress\n");
    EXPECT_TRUE(rig::visibleWindows("Overlay").isEmpty());

    test::spin(2000);  // something to record
    QProcess& stop = session.start({"stop"});
    ASSERT_TRUE(session.run(stop, 60000));
    EXPECT_EQ(exitCodeOf(stop), 0) << stop.readAllStandardError().toStdString();
    const QString path = QString::fromLocal8Bit(stop.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(path.isEmpty());
    const QMap<QString, QString> video = probeVideo(path);
    EXPECT_EQ(video.value("codec_name"), "h264");
    EXPECT_EQ(QSize(video.value("width").toInt(), video.value("height").toInt()), top.nativeGeometry.size());
    EXPECT_GT(video.value("duration").toDouble(), 1.0);

    // The main window shows it in the player, in front.
    QByteArray log;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            log += instance.readAllStandardError();
            return log.contains(("CapturedVideoDisplay: Loaded " + path).toUtf8());
        },
        20000));
    EXPECT_TRUE(test::waitUntil([&] { return activeWindow() == window; }));

    // Nothing records now; a pick backed out of is a cancel.
    QProcess& nothing = session.start({"stop"});
    ASSERT_TRUE(session.run(nothing));
    EXPECT_EQ(exitCodeOf(nothing), 1);
    EXPECT_TRUE(nothing.readAllStandardError().startsWith("kestrum: stopping the recording failed: "));
    QProcess& cancelled = session.start({"record", "window"});
    ASSERT_TRUE(waitForOverlays());
    rig::key("Escape");
    ASSERT_TRUE(session.run(cancelled));
    EXPECT_EQ(exitCodeOf(cancelled), 1);
    EXPECT_EQ(cancelled.readAllStandardError(), "kestrum: recording cancelled\n");
}
