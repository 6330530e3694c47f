// The kestrum binary on the X rig, used the way a key binding or a script
// uses it: commands handed to the running instance, files written with --save,
// exit codes and messages read back.

#include "host/interactive/area_geometry.h"
#include "platform/platform_factory.h"
#include "support/qt_wait.h"
#include "support/rig/kestrum_session.h"
#include "support/rig/main_window.h"
#include "support/rig/overlay_probe.h"
#include "support/rig/rig_screens.h"
#include "support/rig/x11_rig.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>

using namespace kestrum;
namespace rig = kestrum::test::rig;
using rig::mainWindows;
using test::KestrumProcess;
using test::KestrumSession;
using test::waitForAppOverlays;
using test::waitForAppOverlaysGone;

namespace {

bool waitForMainWindow() { return test::waitUntil([] { return !mainWindows().isEmpty(); }, rig::kTimeoutMs); }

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
    static QPoint confirmButton(const platform::Screen& s, const QRect& area)
    {
        return rig::areaConfirmButton(s, area, host::CaptureMode::screenshot);
    }

    // Starts the instance with its window, moved onto the primary monitor
    // (which no test captures).
    static void startInstance(KestrumSession& session)
    {
        session.start();
        rig::MainWindow window;
        ASSERT_TRUE(window.waitShown());
        ASSERT_TRUE(window.moveTo(rig::screen("Prim").nativeGeometry.topLeft() + QPoint(80, 60)));
    }
};

}  // namespace

TEST_F(CommandLineOnRig, ALaterStartHandsItsCommandToTheRunningInstance)
{
    KestrumSession session;
    startInstance(session);
    const qint64 first = session.instancePid();
    ASSERT_GT(first, 0);

    KestrumProcess& capture = session.start({"capture", "display"});
    ASSERT_TRUE(waitForAppOverlays(3));
    EXPECT_EQ(capture.state(), QProcess::Running);  // it waits for the pick
    const platform::Screen top = rig::screen("Top");
    rig::click(top.nativeGeometry.topLeft() + QPoint(640, 700));
    ASSERT_TRUE(capture.waitFinished());
    EXPECT_EQ(capture.exitCode(), 0) << capture.standardError().toStdString();
    EXPECT_TRUE(waitForAppOverlaysGone());
    EXPECT_EQ(session.instancePid(), first);
    EXPECT_EQ(mainWindows().size(), 1);

    // A folder that does not exist is refused before any overlay shows.
    KestrumProcess& refused = session.start({"capture", "area", "--save", session.home() + "/missing/out.png"});
    ASSERT_TRUE(refused.waitFinished());
    EXPECT_EQ(refused.exitCode(), 2);
    EXPECT_TRUE(refused.standardError().startsWith("kestrum: cannot save to "));
    EXPECT_TRUE(rig::visibleWindows("Overlay").isEmpty());

}

// A stopped instance (SIGSTOP) still holds its socket and takes the
// connection: the command gives up with a clear text instead of waiting for
// ever, and the instance, once it runs again, does not carry it out late.
TEST_F(CommandLineOnRig, AStoppedInstanceIsGivenUpOnAndDoesNotRunTheCommandLater)
{
    KestrumSession session;
    startInstance(session);
    const qint64 instance = session.instancePid();
    ASSERT_GT(instance, 0);
    const QString file = session.home() + "/late.png";
    ::kill(pid_t(instance), SIGSTOP);
    KestrumProcess& capture = session.start({"capture", "display", "--save", file, "--no-window"});
    const bool finished = capture.waitFinished();
    ::kill(pid_t(instance), SIGCONT);
    ASSERT_TRUE(finished);
    EXPECT_EQ(capture.exitCode(), 1);
    EXPECT_EQ(capture.standardError(), "kestrum: the running Kestrum did not take the command within 10 s (is it "
                                       "stopped or hung?)\n");
    // Awake again it answers the next command, and the late one shows no overlay.
    KestrumProcess& again = session.start({});
    ASSERT_TRUE(again.waitFinished());
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_TRUE(rig::visibleWindows("Overlay").isEmpty());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(session.instancePid(), instance);
}

TEST_F(CommandLineOnRig, AStartWithoutCommandBringsTheWindowBack)
{
    KestrumSession session;
    startInstance(session);
    const uint32_t window = mainWindows().first();
    rig::run("xdotool", {"windowminimize", QString::number(window)});
    ASSERT_TRUE(test::waitUntil([] { return mainWindows().isEmpty(); }, rig::kTimeoutMs));

    KestrumProcess& again = session.start({});
    ASSERT_TRUE(again.waitFinished());
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return mainWindows() == QList<uint32_t>{window}; }, rig::kTimeoutMs));
    EXPECT_TRUE(test::waitUntil([&] { return activeWindow() == window; }, rig::kTimeoutMs));
}

TEST_F(CommandLineOnRig, AfterACrashAFreshInstanceStarts)
{
    KestrumSession session;
    startInstance(session);
    const qint64 crashed = session.instancePid();
    ASSERT_GT(crashed, 0);
    ::kill(pid_t(crashed), SIGKILL);
    ASSERT_TRUE(test::waitUntil([&] { return mainWindows().isEmpty() && session.instancePid() == 0; }, rig::kTimeoutMs));
    // What the crashed one left behind is still there, and must not be obeyed.
    EXPECT_TRUE(QFile::exists(session.lockFile()));
    EXPECT_TRUE(QFile::exists(session.socketFile()));

    KestrumProcess& fresh = session.start({});
    ASSERT_TRUE(waitForMainWindow());
    EXPECT_EQ(fresh.state(), QProcess::Running);
    EXPECT_EQ(session.instancePid(), fresh.processId());

    // And it takes commands.
    KestrumProcess& capture = session.start({"capture", "area"});
    ASSERT_TRUE(waitForAppOverlays(3));
    rig::key("Escape");
    ASSERT_TRUE(capture.waitFinished());
    EXPECT_EQ(capture.exitCode(), 1);
    EXPECT_EQ(capture.standardError(), "kestrum: screenshot cancelled\n");
}

TEST_F(CommandLineOnRig, SaveWritesExactlyThePickedAreaAndEscapeWritesNothing)
{
    const platform::Screen top = rig::screen("Top");
    rig::PatternWindow pattern("Kestrum Command Line Pattern", rig::patternImage({700, 500}, 11),
                               top.nativeGeometry.topLeft() + QPoint(50, 50));
    ASSERT_TRUE(pattern.waitPainted());
    pattern.freeze();

    // Nothing runs yet: the command starts Kestrum in the background and
    // returns when the screenshot is saved.
    KestrumSession session;
    const QString out = session.home() + "/out.png";
    KestrumProcess& capture = session.start({"capture", "area", "--save", "out.png", "--no-window"});
    ASSERT_TRUE(waitForAppOverlays(3));
    const QRect area(150, 120, 400, 250);  // in the Top monitor's pixels
    const QPoint origin = top.nativeGeometry.topLeft();
    ASSERT_TRUE(rig::dragArea(top, area, host::CaptureMode::screenshot));
    rig::click(confirmButton(top, area));
    ASSERT_TRUE(capture.waitFinished());
    EXPECT_EQ(capture.exitCode(), 0) << capture.standardError().toStdString();
    EXPECT_EQ(capture.standardOutput(), (out + "\n").toUtf8());
    const QImage saved(out, "PNG");
    ASSERT_EQ(saved.size(), area.size());
    EXPECT_EQ(rig::differingFromScreen(saved, area.translated(origin)), 0);
    EXPECT_TRUE(waitForAppOverlaysGone());
    EXPECT_TRUE(mainWindows().isEmpty());  // --no-window
    const qint64 background = session.instancePid();
    EXPECT_GT(background, 0);

    // The background instance survives its overlays closing and takes the next one.
    const QString cancelled = session.home() + "/cancelled.png";
    KestrumProcess& escape = session.start({"capture", "area", "--save", cancelled});
    ASSERT_TRUE(waitForAppOverlays(3));
    rig::key("Escape");
    ASSERT_TRUE(escape.waitFinished());
    EXPECT_EQ(escape.exitCode(), 1);
    EXPECT_EQ(escape.standardError(), "kestrum: screenshot cancelled\n");
    EXPECT_FALSE(QFile::exists(cancelled));
    EXPECT_EQ(session.instancePid(), background);

    // A file is never overwritten: a taken name is refused before the
    // overlays; a link planted while they show makes the save fail, and
    // neither the link nor what it points to is written.
    KestrumProcess& taken = session.start({"capture", "area", "--save", out});
    ASSERT_TRUE(taken.waitFinished());
    EXPECT_EQ(taken.exitCode(), 2);
    EXPECT_EQ(taken.standardError(), ("kestrum: cannot save to " + out + ": it already exists\n").toUtf8());
    EXPECT_TRUE(rig::visibleWindows("Overlay").isEmpty());
    EXPECT_EQ(QImage(out, "PNG").size(), area.size());
    const QString planted = session.home() + "/planted.png";
    const QString target = session.home() + "/target.png";
    KestrumProcess& raced = session.start({"capture", "area", "--save", planted});
    ASSERT_TRUE(waitForAppOverlays(3));
    ASSERT_TRUE(QFile::link(target, planted));
    ASSERT_TRUE(rig::dragArea(top, area, host::CaptureMode::screenshot));
    rig::click(confirmButton(top, area));
    ASSERT_TRUE(raced.waitFinished());
    EXPECT_EQ(raced.exitCode(), 1);
    EXPECT_TRUE(raced.standardError().startsWith("kestrum: screenshot failed: "));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(QFileInfo(planted).symLinkTarget(), target);

    KestrumProcess& quit = session.start({"quit"});
    ASSERT_TRUE(quit.waitFinished());
    EXPECT_EQ(quit.exitCode(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return session.instancePid() == 0; }, rig::kTimeoutMs));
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
    KestrumProcess& instance = *session.processes().front();
    const uint32_t window = mainWindows().first();

    // The command returns once the recording runs.
    const platform::Screen top = rig::screen("Top");
    KestrumProcess& record = session.start({"record", "display"});
    ASSERT_TRUE(waitForAppOverlays(3));
    EXPECT_EQ(record.state(), QProcess::Running);  // it waits for the pick
    rig::click(top.nativeGeometry.topLeft() + QPoint(640, 700));
    ASSERT_TRUE(record.waitFinished());
    QElapsedTimer recording;
    recording.start();
    EXPECT_EQ(record.exitCode(), 0) << record.standardError().toStdString();
    EXPECT_TRUE(waitForAppOverlaysGone());

    // A second one is refused before any pick and keeps the running recording.
    KestrumProcess& again = session.start({"record", "area"});
    ASSERT_TRUE(again.waitFinished());
    EXPECT_EQ(again.exitCode(), 1);
    EXPECT_EQ(again.standardError(), "kestrum: recording failed: Recording already in progress\n");
    EXPECT_TRUE(rig::visibleWindows("Overlay").isEmpty());

    // Something to record: two seconds by the clock since it runs.
    test::waitUntil([&] { return recording.elapsed() >= 2000; }, 2000 + rig::kTimeoutMs);
    KestrumProcess& stop = session.start({"stop"});
    ASSERT_TRUE(stop.waitFinished(60000));
    EXPECT_EQ(stop.exitCode(), 0) << stop.standardError().toStdString();
    const QString path = QString::fromLocal8Bit(stop.standardOutput()).trimmed();
    ASSERT_FALSE(path.isEmpty());
    const QMap<QString, QString> video = probeVideo(path);
    EXPECT_EQ(video.value("codec_name"), "h264");
    EXPECT_EQ(QSize(video.value("width").toInt(), video.value("height").toInt()), top.nativeGeometry.size());
    EXPECT_GT(video.value("duration").toDouble(), 1.0);

    // The main window shows it in the player, in front.
    EXPECT_TRUE(instance.waitForLine("CapturedVideoDisplay: Loaded " + path, rig::kTimeoutMs));
    EXPECT_TRUE(test::waitUntil([&] { return activeWindow() == window; }, rig::kTimeoutMs));

    // Nothing records now; a pick backed out of is a cancel.
    KestrumProcess& nothing = session.start({"stop"});
    ASSERT_TRUE(nothing.waitFinished());
    EXPECT_EQ(nothing.exitCode(), 1);
    EXPECT_TRUE(nothing.standardError().startsWith("kestrum: stopping the recording failed: "));
    KestrumProcess& cancelled = session.start({"record", "window"});
    ASSERT_TRUE(waitForAppOverlays());
    rig::key("Escape");
    ASSERT_TRUE(cancelled.waitFinished());
    EXPECT_EQ(cancelled.exitCode(), 1);
    EXPECT_EQ(cancelled.standardError(), "kestrum: recording cancelled\n");
}
