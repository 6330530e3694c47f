#include "host/interactive/interactive_overlay_window.h"
#include "host/interactive/interactive_screen_selector.h"
#include "host/interactive/interactive_selection_coordinator.h"
#include "host/plugins/selection_answer.h"
#include "platform/platform_factory.h"
#include "support/qt_wait.h"
#include "support/rig/overlay_probe.h"
#include "support/rig/x11_rig.h"

#include <QProcess>

#include <gtest/gtest.h>

// These tests change the monitors and stop the window manager, so they run on
// an X server of their own (own_display.sh), never on the shared rig.

using namespace kestrum;
using namespace kestrum::host;
using channel::Value;
using channel::ValueMap;

namespace {

QPoint centreOf(const QRect& r) { return r.topLeft() + QPoint(r.width() / 2, r.height() / 2); }

class SelectionSurroundings : public ::testing::Test {
protected:
    InteractiveScreenSelector* selector() const
    {
        return dynamic_cast<InteractiveScreenSelector*>(coordinator.selector());
    }
    static bool waitForOverlays(int count) { return test::waitForOverlays(count); }
    void start()
    {
        answered = false;
        value.reset();
        coordinator.startSelection(SelectionMode::display, CaptureMode::screenshot,
                                   [this](std::optional<InteractiveSelection> v) {
                                       answered = true;
                                       value = selectionAnswerMap(v);
                                   });
    }
    // Before the coordinator, which answers whoever still waits when it goes away.
    bool answered = false;
    std::optional<ValueMap> value;
    InteractiveSelectionCoordinator coordinator;
};

bool windowManagerRunning()
{
    QByteArray out;
    test::rig::run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, &out);
    return out.contains("window id");
}

// Whether the window hangs directly below the root window (no frame around it).
bool parentIsRoot(uint32_t window)
{
    QByteArray out;
    test::rig::run("xwininfo", {"-id", QString::number(window), "-children"}, &out);
    for (const QByteArray& line : out.split('\n')) {
        if (line.trimmed().startsWith("Parent window id:"))
            return line.contains("(the root window)");
    }
    return false;
}

}  // namespace

TEST_F(SelectionSurroundings, ChangedMonitorsEndTheSelectionWithNothing)
{
    start();
    ASSERT_TRUE(waitForOverlays(3));

    // The top monitor shrinks, as when a projector changes its mode.
    ASSERT_EQ(test::rig::run("xrandr", {"--delmonitor", "Top"}), 0);
    ASSERT_EQ(test::rig::run("xrandr", {"--setmonitor", "Top", "1000/265x1000/265+2560+0", "none"}), 0);

    ASSERT_TRUE(test::waitUntil([&] { return answered; }, test::rig::kTimeoutMs));
    EXPECT_FALSE(value);
    EXPECT_TRUE(test::waitUntil([] { return test::rig::visibleWindows("Overlay").isEmpty(); }, test::rig::kTimeoutMs));
    EXPECT_FALSE(coordinator.isSelecting());

    // A selection started afterwards fits the new monitors and works.
    start();
    ASSERT_TRUE(waitForOverlays(3));
    test::rig::key("Escape");
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, test::rig::kTimeoutMs));
}

TEST_F(SelectionSurroundings, ASelectionKeepsWorkingWhenTheWindowManagerExits)
{
    QProcess openbox;
    openbox.start("openbox", {"--sm-disable", "--config-file",
                              qEnvironmentVariable("KESTRUM_SOURCE_DIR") + "/scripts/rig/openbox-rc.xml"});
    ASSERT_TRUE(openbox.waitForStarted());
    ASSERT_TRUE(test::waitUntil(windowManagerRunning, test::rig::kTimeoutMs));
    // A managed window covering the middle of the primary monitor.
    const platform::ScreenList screens = platform::sharedPlatform()->screens().screens();
    const platform::Screen* primary = nullptr;
    for (const platform::Screen& s : screens)
        primary = s.primary ? &s : primary;
    ASSERT_TRUE(primary);
    const QPoint middle = centreOf(primary->nativeGeometry);
    test::rig::PatternWindow other("Managed Pattern", test::rig::patternImage({600, 400}, 3),
                                   middle - QPoint(300, 200));
    ASSERT_TRUE(other.waitShown());

    start();
    ASSERT_TRUE(waitForOverlays(3));

    // The window manager goes away; its windows are handed back to the root
    // window and land on top of everything.
    openbox.terminate();
    ASSERT_TRUE(openbox.waitForFinished(test::rig::kTimeoutMs));
    ASSERT_TRUE(test::waitUntil([&] { return parentIsRoot(other.windowId()); }, test::rig::kTimeoutMs));
    // The selection puts its overlays back on top.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const uint32_t top = test::rig::topWindowAt(middle);
            for (const auto* overlay : test::shownOverlays()) {
                if (overlay->winId() == top)
                    return true;
            }
            return false;
        },
        test::rig::kTimeoutMs));

    test::rig::click(middle);
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, test::rig::kTimeoutMs));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->value("type"), Value("display"));
    EXPECT_EQ(value->value("displayId"), Value(primary->displayId));
}
