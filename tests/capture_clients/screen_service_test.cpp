// Screens, pickers and devices over a stand-in host handler and a stand-in
// display enumerator.
#include "core/services/service_error.h"
#include "features/recording/models/device_manager.h"
#include "features/recording/services/screen_capture_service.h"
#include "features/recording/services/screen_service.h"
#include "support/fake_host.h"
#include "support/qt_wait.h"
#include "support/log_capture.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kestrum;
using app::DisplayEnumerator;
using app::EnumeratedDisplay;
using app::ScreenCaptureService;
using app::ScreenInfo;
using app::ScreenService;
using channel::Value;
using channel::ValueList;
using channel::ValueMap;
using test::runTask;

namespace {

// Both functions throw, so a test that reaches the enumerator by accident does not see the
// machine's real displays. It is the default for Screens.
DisplayEnumerator failingEnumerator()
{
    DisplayEnumerator enumerator;
    enumerator.allDisplays = []() -> QList<EnumeratedDisplay> { throw app::ServiceError("no displays here"); };
    enumerator.primaryDisplay = []() -> EnumeratedDisplay { throw app::ServiceError("no displays here"); };
    return enumerator;
}

// The primary display is second in the list, so code that just took the first would be caught. The
// laptop also has no name and no position, to exercise the defaults for both.
DisplayEnumerator twoDisplays()
{
    const EnumeratedDisplay dell{"DP-1", "Dell U2720Q", QSizeF(2560, 1440), QPointF(-2560, -360)};
    const EnumeratedDisplay laptop{"eDP-1", "", QSizeF(1920, 1080), std::nullopt};
    DisplayEnumerator enumerator;
    // The lambdas outlive this function, so they capture the displays by copy. References would
    // dangle as soon as the enumerator is returned.
    enumerator.allDisplays = [=] { return QList<EnumeratedDisplay>{dell, laptop}; };
    enumerator.primaryDisplay = [=] { return laptop; };
    return enumerator;
}

// Member order matters: the messenger must exist before the host and the capture service, and the
// capture service before the screens that are built on it.
struct Screens {
    explicit Screens(DisplayEnumerator enumerator = failingEnumerator()) : screens(capture, std::move(enumerator)) {}
    channel::Messenger messenger;
    test::FakeHost host{QString::fromLatin1(ScreenCaptureService::kChannel), messenger};
    ScreenCaptureService capture{messenger};
    ScreenService screens;
};

}  // namespace

TEST(ScreenService, TheHostsDisplaysComeFirst)
{
    // The enumerator left in place here throws, so a correct result also shows that the host's
    // list was enough.
    Screens s;
    s.host.reply("getDisplays", ValueList{ValueMap{{"displayId", 1}, {"name", ""}, {"width", 3024}, {"height", 1964}},
                                          ValueMap{{"displayId", 2}, {"name", "LG"}, {"width", 2560}, {"height", 1440}}});
    // The host sends neither a position nor a primary mark, so these stay 0, 0 and false, and an
    // empty name becomes "Display" with the identifier. With no entry marked, the first counts as
    // primary.
    const QList<ScreenInfo> expected{{1, "Display 1", 3024, 1964, 0, 0, false}, {2, "LG", 2560, 1440, 0, 0, false}};
    EXPECT_EQ(runTask(s.screens.getAvailableScreens()), expected);
    EXPECT_EQ(runTask(s.screens.getPrimaryScreen()), std::optional<ScreenInfo>(expected.first()));
}

TEST(ScreenService, WithoutTheHostsListTheEnumeratorIsAsked)
{
    // An error and an empty list must lead to the same place, so both go through the same checks.
    for (const bool hostFails : {false, true}) {
        SCOPED_TRACE(hostFails ? "host fails" : "host lists nothing");
        Screens s(twoDisplays());
        if (hostFails)
            s.host.fail("getDisplays", "GET_DISPLAYS_ERROR", "no X");
        else
            s.host.reply("getDisplays", ValueList{});
        const QList<ScreenInfo> screens = runTask(s.screens.getAvailableScreens());
        ASSERT_EQ(screens.size(), 2);
        // The enumerator names displays by text while ScreenInfo holds a number, so the identifier
        // is a hash of that text. It does not come from the host's numbering.
        EXPECT_EQ(screens[0], (ScreenInfo{ScreenService::hashDisplayId("DP-1"), "Dell U2720Q", 2560, 1440, -2560, -360, false}));
        // The missing name is built from the text identifier, the missing position becomes 0, 0,
        // and the mark comes from matching the enumerator's primary display.
        EXPECT_EQ(screens[1], (ScreenInfo{ScreenService::hashDisplayId("eDP-1"), "Display eDP-1", 1920, 1080, 0, 0, true}));
        EXPECT_NE(screens[0].id, screens[1].id);
        // The second entry wins through its mark. Falling back to the first would return the Dell
        // here.
        EXPECT_EQ(runTask(s.screens.getPrimaryScreen()), std::optional<ScreenInfo>(screens[1]));
    }
}

TEST(ScreenService, WhenEverythingFailsThePlaceholdersStandIn)
{
    Screens s;
    s.host.fail("getDisplays", "GET_DISPLAYS_ERROR", "no X");
    test::LogCapture log;
    const QList<ScreenInfo> screens = runTask(s.screens.getAvailableScreens());
    // With the host and the enumerator both failing, the caller still gets a list that is not
    // empty. The names start with [Mock], which keeps them recognisable.
    EXPECT_EQ(screens, ScreenService::_getMockScreens());
    EXPECT_EQ(screens.size(), 3);
    EXPECT_TRUE(log.contains("Error in fallback screen retrieval: no displays here"));
    const std::optional<ScreenInfo> primary = runTask(s.screens.getPrimaryScreen());
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->name, "[Mock] Main Display");
    EXPECT_EQ(primary->toString(), "[Mock] Main Display (1920x1080) - Primary");
}

TEST(ScreenService, PickersCheckTheSelectionsType)
{
    Screens s;
    // Everything but the type is the same for all pickers, so the type alone decides. The window
    // identifier is text on purpose: the capture client parses it, and 77 comes out as a number
    // below.
    const auto pick = [](const char* type) {
        return ValueMap{{"type", type}, {"windowId", "77"}, {"displayId", 2}, {"x", 10}, {"y", 20},
                        {"width", 300.5}, {"height", 200}, {"name", "Terminal"}};
    };
    // Each picker first receives an answer meant for another one. The fields it needs are all
    // there, so a picker that skipped the type check would return a result.
    s.host.reply("startInteractiveDisplaySelection", pick("window"));
    s.host.reply("startInteractiveWindowSelection", pick("area"));
    s.host.reply("startInteractiveAreaSelection", pick("display"));
    EXPECT_EQ(runTask(s.screens.selectScreenInteractively()), std::nullopt);
    EXPECT_EQ(runTask(s.screens.selectWindowInteractively()), std::nullopt);
    EXPECT_EQ(runTask(s.screens.selectAreaInteractively()), std::nullopt);

    s.host.reply("startInteractiveDisplaySelection", pick("display"));
    s.host.reply("startInteractiveWindowSelection", pick("window"));
    s.host.reply("startInteractiveAreaSelection", pick("area"));
    EXPECT_EQ(runTask(s.screens.selectScreenInteractively()),
              std::optional<ScreenInfo>(ScreenInfo{2, "Terminal", 300.5, 200, 10, 20, false}));
    EXPECT_EQ(runTask(s.screens.selectWindowInteractively()),
              std::optional<QVariantMap>(QVariantMap{{"windowId", 77LL}, {"name", "Terminal"}, {"x", 10.0},
                                                     {"y", 20.0}, {"width", 300.5}, {"height", 200.0}}));
    EXPECT_EQ(runTask(s.screens.selectAreaInteractively()),
              std::optional<QVariantMap>(
                  QVariantMap{{"displayId", 2LL}, {"x", 10.0}, {"y", 20.0}, {"width", 300.5}, {"height", 200.0}}));

    // A display pick without a display is an error, logged; a missing window is only empty.
    s.host.reply("startInteractiveDisplaySelection", ValueMap{{"type", "display"}, {"displayId", "x"}});
    s.host.reply("startInteractiveWindowSelection", ValueMap{{"type", "window"}});
    test::LogCapture log;
    EXPECT_EQ(runTask(s.screens.selectScreenInteractively()), std::nullopt);
    EXPECT_TRUE(log.containsPrefix("Error in interactive screen selection: "));
    const auto window = runTask(s.screens.selectWindowInteractively());
    ASSERT_TRUE(window);
    // value() also gives a null variant for a key that is absent, so this accepts a result with a
    // null windowId as well as one without the key.
    EXPECT_TRUE(window->value("windowId").isNull());
}

TEST(ScreenInfo, TextForm)
{
    // Sizes are cut, not rounded: 1512.9 shows as 1512.
    EXPECT_EQ((ScreenInfo{1, "Built-in Display", 1512.9, 982.2, 0, 0, true}.toString()),
              "Built-in Display (1512x982) - Primary");
    EXPECT_EQ((ScreenInfo{2, "LG", 2560, 1440, 0, 0, false}.toString()), "LG (2560x1440)");
}

TEST(DeviceManager, AMachineWithoutDevicesHasThreeEmptyLists)
{
    // No sound server to talk to; cameras would be device nodes.
    qputenv("PULSE_SERVER", "unix:/nonexistent/kestrum-test");
    // Device nodes are listed under the System filter. Without it the list would be empty even
    // with a camera present, and the test would run where it has to be skipped.
    if (!QDir("/dev").entryList({"video*"}, QDir::System).isEmpty())
        GTEST_SKIP() << "this machine has video devices";
    app::DeviceManager devices;
    runTask(devices.initializeDevices());
    EXPECT_TRUE(devices.cameras().isEmpty());
    EXPECT_TRUE(devices.audioInputs().isEmpty());
    EXPECT_TRUE(devices.audioOutputs().isEmpty());
}
