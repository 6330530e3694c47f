// Screenshots whose target the command line names, on the X rig: no
// overlays, each form's pixels against the X server's own (a GetImage of
// the test's), from a short-lived process when no Kestrum runs and through
// the running instance when one does; files and piped standard output; the
// delay and its cancel; wrong targets.

#include "support/qt_wait.h"
#include "support/rig/kestrum_session.h"
#include "support/rig/main_window.h"
#include "support/rig/rig_screens.h"
#include "support/rig/x11_grab.h"
#include "support/rig/x11_rig.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace kestrum;
namespace rig = kestrum::test::rig;
using test::KestrumProcess;
using test::KestrumSession;

namespace {

// Where the rig's pointer waits: a corner of the primary monitor, which only
// the whole layout's picture shows.
const QPoint kPointerPark(4470, 2510);
constexpr int kPointerSkip = 40;

uint32_t activeWindow()
{
    QByteArray out;
    if (rig::run("xdotool", {"getactivewindow"}, &out) != 0)
        return 0;
    return out.trimmed().toUInt();
}

QImage decoded(const QByteArray& png) { return QImage::fromData(png, "PNG"); }

// One form of the command and the root pixels it must show.
struct Form {
    const char* what;
    QStringList arguments;
    QRect native;
};

class DirectCaptureOnRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig::moveTo(kPointerPark);
        top = rig::screen("Top");
        pattern = std::make_unique<rig::XcbPatternWindow>("Kestrum Direct Capture Pattern",
                                                          rig::patternImage({1000, 800}, 5),
                                                          top.nativeGeometry.topLeft() + QPoint(120, 100));
        patternPlace = pattern->waitShown();
        ASSERT_FALSE(patternPlace.isEmpty());
    }

    std::vector<Form> forms() const
    {
        const QRect region(patternPlace.topLeft() + QPoint(40, 30), QSize(400, 300));
        const QRect last(patternPlace.topLeft() + QPoint(300, 200), QSize(350, 250));
        const QRect root(0, 0, 4480, 2520);
        session.setPreference("last_capture_area", QString("%1x%2+%3+%4")
                                                       .arg(last.width())
                                                       .arg(last.height())
                                                       .arg(last.x())
                                                       .arg(last.y()));
        return {
            {"one display", {"capture", "display", "--display", "Top"}, top.nativeGeometry},
            {"every display", {"capture", "display", "--all"}, root},
            {"a region", {"capture", "area", "--region", QString("400x300+%1+%2").arg(region.x()).arg(region.y())},
             region},
            {"the last area", {"capture", "area", "--last"}, last},
            {"the focused window", {"capture", "window", "--active"}, patternPlace},
        };
    }

    // Runs every form, the odd ones into a file, the even ones piped out,
    // and compares each with the screen.
    void checkEveryForm(const char* how)
    {
        int n = 0;
        for (const Form& form : forms()) {
            SCOPED_TRACE(std::string(how) + ", " + form.what);
            ASSERT_TRUE(test::waitUntil([&] { return activeWindow() == pattern->windowId(); }, rig::kTimeoutMs));
            const bool toFile = (n++ % 2) == 0;
            const QString file = session.home() + QString("/shot-%1-%2.png").arg(how).arg(n);
            QStringList arguments = form.arguments;
            arguments << "--no-clipboard" << "--no-window";
            arguments << (toFile ? QStringList{"--save", file} : QStringList{"--stdout"});
            KestrumProcess& capture = session.start(arguments);
            ASSERT_TRUE(capture.waitFinished());
            EXPECT_EQ(capture.exitCode(), 0) << capture.standardError().toStdString();
            EXPECT_TRUE(rig::visibleWindows("Overlay").isEmpty());
            QImage shot;
            if (toFile) {
                EXPECT_EQ(capture.standardOutput(), (file + "\n").toUtf8());
                shot = QImage(file, "PNG");
            } else {
                shot = decoded(capture.standardOutput());
            }
            ASSERT_EQ(shot.size(), form.native.size());
            const QPoint pointer = kPointerPark - form.native.topLeft();
            EXPECT_EQ(rig::differingPixels(shot, rig::grabRootXcb(form.native), pointer, kPointerSkip), 0);
        }
    }

    mutable KestrumSession session;
    platform::Screen top;
    std::unique_ptr<rig::XcbPatternWindow> pattern;
    QRect patternPlace;
};

}  // namespace

TEST_F(DirectCaptureOnRig, EveryFormTakesExactlyItsPixelsWithAndWithoutARunningKestrum)
{
    // Nothing runs: each command takes its shot by itself and starts nothing.
    checkEveryForm("alone");
    EXPECT_EQ(session.instancePid(), 0);

    // With Kestrum running, the same through it, and its window stays shut.
    session.start({"--no-window"});
    ASSERT_TRUE(test::waitUntil([&] { return session.instancePid() > 0; }, rig::kTimeoutMs));
    const qint64 instance = session.instancePid();
    checkEveryForm("instance");
    EXPECT_EQ(session.instancePid(), instance);
    EXPECT_TRUE(rig::mainWindows().isEmpty());
}

TEST_F(DirectCaptureOnRig, AShotTakenAloneStaysOnTheClipboard)
{
    const QString file = session.home() + "/kept.png";
    KestrumProcess& capture = session.start({"capture", "display", "--display", "Top", "--save", file});
    ASSERT_TRUE(capture.waitFinished());
    ASSERT_EQ(capture.exitCode(), 0) << capture.standardError().toStdString();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray png = saved.readAll();
    // The command has ended; a Kestrum in the background serves the paste.
    QByteArray pasted;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            rig::run("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}, &pasted);
            return !pasted.isEmpty() && decoded(pasted) == decoded(png);
        },
        rig::kTimeoutMs));
    EXPECT_TRUE(rig::mainWindows().isEmpty());
    KestrumProcess& quit = session.start({"quit"});
    ASSERT_TRUE(quit.waitFinished());
}

TEST_F(DirectCaptureOnRig, ADelayWaitsAndStopCancelsIt)
{
    // Alone: the command waits its two seconds, then the file is there.
    const QString waited = session.home() + "/waited.png";
    QElapsedTimer clock;
    clock.start();
    KestrumProcess& delayed = session.start(
        {"capture", "display", "--display", "Top", "--delay", "2", "--save", waited, "--no-clipboard", "--no-window"});
    ASSERT_TRUE(delayed.waitFinished());
    EXPECT_EQ(delayed.exitCode(), 0) << delayed.standardError().toStdString();
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_EQ(QImage(waited, "PNG").size(), top.nativeGeometry.size());
    KestrumProcess& quit = session.start({"quit"});
    ASSERT_TRUE(quit.waitFinished());
    ASSERT_TRUE(test::waitUntil([&] { return session.instancePid() == 0; }, rig::kTimeoutMs));

    // Through a running Kestrum: stop during the countdown ends it, with no
    // file and no overlays (here for a pick).
    KestrumProcess& instance = session.start({"--no-window"});
    ASSERT_TRUE(test::waitUntil([&] { return session.instancePid() > 0; }, rig::kTimeoutMs));
    for (const QStringList& target : {QStringList{"display", "--display", "Top"}, QStringList{"area"}}) {
        SCOPED_TRACE(target.join(' ').toStdString());
        instance.forgetLog();
        const QString cancelled = session.home() + "/cancelled.png";
        KestrumProcess& capture =
            session.start(QStringList{"capture"} + target + QStringList{"--delay", "30", "--save", cancelled});
        ASSERT_TRUE(instance.waitForLine("Screenshot countdown: 30 s", rig::kTimeoutMs));
        EXPECT_TRUE(capture.running());
        KestrumProcess& stop = session.start({"stop"});
        ASSERT_TRUE(stop.waitFinished());
        EXPECT_EQ(stop.exitCode(), 0) << stop.standardError().toStdString();
        ASSERT_TRUE(capture.waitFinished());
        EXPECT_EQ(capture.exitCode(), 1);
        EXPECT_EQ(capture.standardError(), "kestrum: screenshot cancelled\n");
        EXPECT_FALSE(QFile::exists(cancelled));
        EXPECT_TRUE(rig::visibleWindows("Overlay").isEmpty());
    }
}

TEST_F(DirectCaptureOnRig, AWrongTargetIsABadArgumentWithOneLine)
{
    struct Case {
        QStringList arguments;
        QByteArray error;
    };
    const Case cases[] = {
        {{"capture", "area", "--region", "10x10+9000+9000"},
         "kestrum: the region 10x10+9000+9000 lies outside every display\n"},
        {{"capture", "display", "--display", "Nowhere"},
         "kestrum: there is no display called 'Nowhere' (there are: Prim, Left, Top)\n"},
        {{"capture", "area", "--region", "0x10+5+5"},
         "kestrum: --region '0x10+5+5' is not a rectangle WxH+X+Y with a positive width and height (see kestrum "
         "--help)\n"},
        {{"capture", "area", "--delay", "61"}, "kestrum: --delay needs whole seconds from 0 to 60 (see kestrum --help)\n"},
        {{"capture", "window", "--all"}, "kestrum: --all goes only with capture display (see kestrum --help)\n"},
    };
    // A terminal on standard output (script gives the command one) gets no PNG.
    QByteArray terminal;
    EXPECT_EQ(rig::run("script", {"-qec", session.binary() + " capture area --stdout", "/dev/null"}, &terminal), 2);
    EXPECT_EQ(terminal.trimmed(), "kestrum: standard output is a terminal: send the PNG to a file or a pipe");

    for (const bool withInstance : {false, true}) {
        if (withInstance) {
            session.start({"--no-window"});
            ASSERT_TRUE(test::waitUntil([&] { return session.instancePid() > 0; }, rig::kTimeoutMs));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE((c.arguments.join(' ') + (withInstance ? " (instance)" : " (alone)")).toStdString());
            KestrumProcess& capture = session.start(c.arguments + QStringList{"--no-clipboard"});
            ASSERT_TRUE(capture.waitFinished());
            EXPECT_EQ(capture.exitCode(), 2);
            EXPECT_EQ(capture.standardError(), c.error);
            EXPECT_TRUE(capture.standardOutput().isEmpty());
        }
    }
}
