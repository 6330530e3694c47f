// Screens on the X test rig: the display enumerator's view, and the real
// host's display list feeding the screen service.
#include "features/recording/services/screen_service.h"
#include "features/recording/services/screen_capture_service.h"
#include "channel/plugin_registry.h"
#include "host/plugins/screen_capture_kit_plugin.h"
#include "support/fake_host.h"
#include "support/qt_wait.h"


#include <gtest/gtest.h>

using namespace kestrum;
using app::ScreenInfo;
using test::runTask;

namespace {

// A monitor's name and size; the sizes are doubles because ScreenInfo holds them as reals.
struct Expected {
    const char* name;
    double width, height;
};

// The rig's monitors, as they must appear by name.
const Expected kRig[] = {{"Prim", 1920, 1080}, {"Left", 2560, 1440}, {"Top", 1280, 1024}};

}  // namespace

TEST(ScreensOnX11, TheEnumeratorGivesPositionsAndAPrimary)
{
    channel::Messenger messenger;
    test::FakeHost host(QString::fromLatin1(app::ScreenCaptureService::kChannel), messenger);
    // An empty list from the host sends the screen service to its enumerator, which is what this
    // test examines.
    host.reply("getDisplays", channel::ValueList{});
    app::ScreenCaptureService capture(messenger);
    // No enumerator is passed, so the service uses its default one.
    app::ScreenService screens(capture);

    const QList<ScreenInfo> list = runTask(screens.getAvailableScreens());
    ASSERT_EQ(list.size(), 3);
    // Positions are relative to the primary display's top-left corner.
    const struct {
        const char* id;
        double width, height, x, y;
        bool primary;
    } expected[] = {{"Prim", 1920, 1080, 0, 0, true}, {"Left", 2560, 1440, -2560, -360, false},
                    {"Top", 1280, 1024, 0, -1440, false}};
    // Left at -2560, -360 has its right edge at x 0, where Prim begins, and its bottom edge at
    // -360 + 1440 = 1080, level with Prim's.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        // The enumerator identifies displays by text, and ScreenInfo carries the hash of that
        // text, so the expected name is hashed for the lookup.
        const auto found = std::find_if(list.cbegin(), list.cend(), [&](const ScreenInfo& s) {
            return s.id == app::ScreenService::hashDisplayId(QString::fromLatin1(e.id));
        });
        // Ends the test before found is dereferenced.
        ASSERT_NE(found, list.cend());
        EXPECT_EQ(found->width, e.width);
        EXPECT_EQ(found->height, e.height);
        EXPECT_EQ(found->x, e.x);
        EXPECT_EQ(found->y, e.y);
        EXPECT_EQ(found->isPrimary, e.primary);
    }
    const std::optional<ScreenInfo> primary = runTask(screens.getPrimaryScreen());
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->id, app::ScreenService::hashDisplayId("Prim"));
}

TEST(ScreensOnX11, TheRealHostsDisplaysFeedTheScreenService)
{
    channel::Messenger messenger;
    channel::PluginRegistry registry(messenger);
    // The plugin and the capture client meet only through the messenger, each under its own
    // kChannel, so the two names have to be equal for the list to arrive.
    registry.registrarFor("screen_capture").addMethodCallDelegate(
        std::make_unique<host::ScreenCaptureKitPlugin>(),
        channel::MethodChannel(QString::fromLatin1(host::ScreenCaptureKitPlugin::kChannel), messenger));
    app::ScreenCaptureService capture(messenger);
    app::ScreenService screens(capture);

    const QList<ScreenInfo> list = runTask(screens.getAvailableScreens());
    ASSERT_EQ(list.size(), 3);
    // A set drops duplicates, so three entries at the end show that the ids differ.
    QSet<int64_t> ids;
    for (const Expected& e : kRig) {
        SCOPED_TRACE(e.name);
        const auto found = std::find_if(list.cbegin(), list.cend(),
                                        [&](const ScreenInfo& s) { return s.name == QLatin1String(e.name); });
        ASSERT_NE(found, list.cend());
        EXPECT_EQ(found->width, e.width);
        EXPECT_EQ(found->height, e.height);
        // Unlike the enumerator's entries above, those built from the host's list have no
        // position: even Left and Top are at 0,0.
        EXPECT_EQ(found->x, 0);
        EXPECT_EQ(found->y, 0);
        EXPECT_FALSE(found->isPrimary);
        EXPECT_GT(found->id, 0);
        ids << found->id;
    }
    EXPECT_EQ(ids.size(), 3);
    // The host's displays are never primary, so the first one is taken.
    EXPECT_EQ(runTask(screens.getPrimaryScreen()), std::optional<ScreenInfo>(list.first()));
}
