// The real kestrum binary on the X rig while another program has the focus:
// the global combinations reach it, the in-app ones do not.

#include "platform/platform_factory.h"
#include "support/qt_wait.h"
#include "support/rig/kestrum_session.h"
#include "support/rig/overlay_probe.h"
#include "support/rig/rig_clipboard.h"
#include "support/rig/rig_screens.h"
#include "support/rig/x11_rig.h"


#include <gtest/gtest.h>

using namespace kestrum;
namespace rig = kestrum::test::rig;
using test::KestrumProcess;
using test::KestrumSession;

namespace {

// How long the application may take for anything here on a loaded machine.
constexpr int kTimeoutMs = 60000;

// Kestrum in a session of its own with these preferences.
KestrumProcess& start(KestrumSession& session, const QMap<QString, QVariant>& preferences)
{
    // The preferences are written before the process is started, so that they are in place when it
    // comes up.
    for (auto it = preferences.begin(); it != preferences.end(); ++it)
        session.setPreference(it.key(), it.value());
    return session.start();
}

}  // namespace

// Follows one screenshot from the key press to the clipboard while a window on the Left monitor
// has the focus and the Top monitor is the one captured.
TEST(HotkeysOnRig, ADisplayScreenshotFromAnotherProgramAndNoUndoForIt)
{
    const platform::Screen top = rig::screen("Top");
    const platform::Screen left = rig::screen("Left");
    // An image left over from an earlier test would otherwise satisfy the wait for the clipboard
    // below.
    rig::clearClipboard();

    KestrumSession session;
    // The tab and the mode start at values other than those the hotkey should lead to, so the
    // final checks can only pass if they were changed.
    KestrumProcess& app = start(session, {{"active_tab", "record"},
                                          {"capture_mode", "rectangle"},
                                          {"followSystemLocale", false},
                                          {"languageCode", "en"},
                                          {"countryCode", "US"}});
    // Keys pressed before the combinations are registered would be lost, so nothing is typed until
    // this line appears.
    ASSERT_TRUE(app.waitForLine("HotkeyService: All hotkeys registered successfully", kTimeoutMs));

    // Another program takes the focus.
    rig::PatternWindow other("Kestrum Hotkey Other Program", rig::patternImage({400, 300}, 3),
                             left.nativeGeometry.topLeft() + QPoint(100, 100));
    ASSERT_TRUE(other.waitShown());
    // With --sync xdotool returns only once the window is active, so the keys that follow go to
    // the other program.
    rig::run("xdotool", {"windowactivate", "--sync", QString::number(other.windowId())});

    // Ctrl+Z goes first on purpose. Once the later combination has been logged, the missing undo
    // line shows that the earlier key was not taken, not merely that it was slow.
    rig::key("ctrl+z");
    rig::key("super+shift+1");
    ASSERT_TRUE(app.waitForLine("HotkeyService: Fullscreen screenshot triggered", kTimeoutMs));
    EXPECT_FALSE(app.logged("HotkeyService: Undo triggered"));

    // The click has to wait for the overlays, or it would land on whatever lies beneath them.
    ASSERT_TRUE(test::waitForAppOverlays(3, kTimeoutMs));
    rig::moveTo(top.nativeGeometry.center());
    rig::click(top.nativeGeometry.center());

    QImage image;
    // The picture reaches the clipboard some time after the click, so it is polled until an image
    // can be read.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            image = rig::clipboardPng();
            return !image.isNull();
        },
        kTimeoutMs));
    // Compared in native pixels with the monitor that was clicked, not the one where the focused
    // window is.
    EXPECT_EQ(image.size(), top.nativeGeometry.size());

    // The switch to the capture tab in full-screen mode was stored.
    EXPECT_EQ(session.preference("active_tab").toString(), "capture");
    EXPECT_EQ(session.preference("capture_mode").toString(), "fullscreen");
}

// Starts a recording with one global combination and stops it with another, both pressed while
// another program has the focus, then measures the saved file.
TEST(HotkeysOnRig, ADisplayRecordingStartedAndStoppedFromAnotherProgram)
{
    const platform::Screen top = rig::screen("Top");
    const platform::Screen left = rig::screen("Left");

    KestrumSession session;
    // Starts on the capture tab with a rectangle recording; the end of the test expects the record
    // tab and full-screen mode.
    KestrumProcess& app = start(session, {{"active_tab", "capture"},
                                          {"recording_mode", "rectangle"},
                                          {"followSystemLocale", false},
                                          {"languageCode", "en"},
                                          {"countryCode", "US"}});
    ASSERT_TRUE(app.waitForLine("HotkeyService: All hotkeys registered successfully", kTimeoutMs));

    rig::PatternWindow other("Kestrum Hotkey Other Program", rig::patternImage({400, 300}, 5),
                             left.nativeGeometry.topLeft() + QPoint(100, 100));
    ASSERT_TRUE(other.waitShown());
    rig::run("xdotool", {"windowactivate", "--sync", QString::number(other.windowId())});

    rig::key("super+shift+f");
    ASSERT_TRUE(app.waitForLine("HotkeyService: Fullscreen recording triggered", kTimeoutMs));
    ASSERT_TRUE(test::waitForAppOverlays(3, kTimeoutMs));
    rig::moveTo(top.nativeGeometry.center());
    rig::click(top.nativeGeometry.center());
    ASSERT_TRUE(app.waitForLine("High-quality recording started successfully", kTimeoutMs));
    // The overlays must be gone before the other window is activated again and the stop
    // combination is pressed.
    ASSERT_TRUE(test::waitForAppOverlaysGone(kTimeoutMs));

    // The focus went back to the other program; the stop combination still arrives.
    rig::run("xdotool", {"windowactivate", "--sync", QString::number(other.windowId())});
    rig::key("super+shift+e");
    ASSERT_TRUE(app.waitForLine("HotkeyService: Stop recording triggered", kTimeoutMs));
    // The path is taken from this line, so it has to be in the log before the pattern below is
    // applied.
    ASSERT_TRUE(app.waitForLine("Recording saved: ", kTimeoutMs));
    // The pattern picks the path out of the line: "Recording saved: /tmp/a.mp4 (123 bytes)" gives
    // "/tmp/a.mp4".
    const QString path = app.captured("Recording saved: (.*) \\(\\d+ bytes\\)");
    ASSERT_FALSE(path.isEmpty());
    // The player shows the recording of the Top monitor.
    EXPECT_TRUE(app.waitForLine("CapturedVideoDisplay: Loaded " + path, kTimeoutMs));
    QByteArray size;
    // Asks for the width and height of the first video stream, joined by "x" without a section
    // name, so a 1920 by 1080 recording prints "1920x1080" and a line break, which the comparison
    // trims.
    rig::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                         "csv=s=x:p=0", path},
             &size);
    EXPECT_EQ(size.trimmed(), QByteArray::number(top.nativeGeometry.width()) + "x" +
                                  QByteArray::number(top.nativeGeometry.height()));

    EXPECT_EQ(session.preference("active_tab").toString(), "record");
    EXPECT_EQ(session.preference("recording_mode").toString(), "fullscreen");
}
