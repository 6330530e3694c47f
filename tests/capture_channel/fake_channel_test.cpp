/*
 * Sends method calls through a MethodChannel to the ScreenCaptureKitPlugin and checks both the
 * reply and the capture request that reaches a fake platform. The fixture connects messenger,
 * registry, channel and fake, and sets up three screens and six windows. Test and plugin share the
 * fake, so a test can swap its displays, image, error or access after construction and the next
 * call sees the change. Argument tests compare replies as strings, while the geometry tests also
 * read the last recorded configuration.
 */
#include "support/log_capture.h"
#include "channel/plugin_registry.h"
#include "host/plugins/screen_capture_kit_plugin.h"
#include "platform/fake/fake_platform.h"
#include "support/qt_wait.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kestrum;
using channel::MethodChannel;
using channel::MethodResponse;
using channel::Value;
using channel::ValueList;
using channel::ValueMap;
using platform::makeScreen;
using platform::ShareableDisplay;
using platform::ShareableWindow;

namespace {

// Each test gets a fresh fixture, so changes to the fake and its recorded captures do not leak
// from one test into the next.
class CaptureChannel : public ::testing::Test {
protected:
    CaptureChannel() : registry_(messenger_), channel_("screen_capture_kit_plugin", messenger_)
    {
        fake_ = std::make_shared<platform::fake::FakePlatform>();
        // Primary 1440x900 at scale 2; one screen above it at scale 1, one to
        // its left at scale 1.5.
        fake_->setScreens({makeScreen(1, "Built-in", {0, 0, 1440, 900}, 2.0, true),
                           makeScreen(2, "Upper", {0, -1024, 1280, 1024}, 1.0),
                           makeScreen(3, "Side", {-1600, 100, 1600, 1000}, 1.5)});
        fake_->setDisplaysFromScreens();
        // Each window stands for a case: 10 is ordinary, 11 is smaller than the least capture
        // size, 12 touches no screen, 13 has no title, 14 has no owner, and 15 lies on the upper
        // screen with its scale of 1.
        fake_->setWindows({window(10, "Editor", "Text", {100, 100, 800, 600}),
                           window(11, "Tiny", "Text", {10, 10, 20, 20}),
                           window(12, "Nowhere", "Text", {5000, 5000, 800, 600}),
                           window(13, "", "Text", {0, 0, 300, 300}),
                           window(14, "Ownerless", "", {0, 0, 300, 300}),
                           window(15, "Upstairs", "Text", {50, -900, 300, 200})});
        // The plugin answers on the same channel that call() invokes, and keeps a pointer to the
        // same fake.
        registry_.registrarFor("test").addMethodCallDelegate(
            std::make_unique<host::ScreenCaptureKitPlugin>(fake_), channel_);
    }

    static ShareableWindow window(uint32_t id, const QString& title, const QString& owner, QRectF frame)
    {
        ShareableWindow w;
        w.windowId = id;
        w.title = title;
        // An empty name leaves the owner unset instead of storing an owner with an empty name,
        // which is how window 14 becomes ownerless.
        if (!owner.isEmpty())
            w.owner = platform::OwningApplication{owner, owner.toLower(), 0};
        w.frame = frame;
        w.onScreen = true;
        return w;
    }

    // Runs the asynchronous invocation to its end, so tests read like plain function calls.
    // Arguments left out are sent as a null Value.
    MethodResponse call(const QString& method, const Value& args = {})
    {
        return test::runTask(channel_.invoke(method, args));
    }

    // The configuration of the last capture the platform was asked for.
    platform::CaptureConfiguration lastConfiguration() const { return fake_->captureCalls().back().configuration; }

    // Must stay ahead of registry_ and channel_: both are built from it, and members are
    // constructed in declaration order and destroyed in reverse.
    channel::Messenger messenger_;
    channel::PluginRegistry registry_;
    MethodChannel channel_;
    std::shared_ptr<platform::fake::FakePlatform> fake_;
};

// Turns success and failure alike into one string, so a table row needs a single expected value.
// Bytes become "png" without a look at their content; tests that care about the picture decode it
// themselves.
QString describe(const MethodResponse& r)
{
    if (r.isSuccess())
        return r.value().isBytes() ? QStringLiteral("png") : r.value().debugString();
    return r.describe();
}

}  // namespace

TEST_F(CaptureChannel, ChecksIdentifierAndGeometryArguments)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A valid argument set from which the two helpers below make copies with one key changed or
    // removed, so a failing row has one cause. The y of 20.5 shows that coordinates may be
    // fractional, unlike identifiers.
    const ValueMap area{{"displayId", 1}, {"x", 10}, {"y", 20.5}, {"width", 100}, {"height", 50}};
    const auto areaWith = [&](const QString& key, Value v) {
        ValueMap m = area;
        m.insert(key, std::move(v));
        return m;
    };
    const auto areaWithout = [&](const QString& key) {
        ValueMap m = area;
        m.remove(key);
        return m;
    };
    const QString missingDisplay = "INVALID_ARGUMENTS: Missing displayId";
    const QString missingWindow = "INVALID_ARGUMENTS: Missing windowId";
    // captureArea has one message for every malformed argument, a bad displayId included. A
    // well-formed but unknown display such as 7 gets past this check and fails in the lookup.
    const QString missingArea = "INVALID_ARGUMENTS: Missing area parameters";
    // An identifier may be an integer or a whole double that fits 32 unsigned bits. The rows sit
    // on the border: 4294967295 is accepted and fails only because no such display exists, while
    // 4294967296, which would wrap to 0 if cut to 32 bits, is refused. Strings, booleans, null,
    // NaN, negative and fractional numbers count as missing, and so do arguments that are no map
    // at all.
    const struct {
        const char* method;
        Value args;
        QString expected;
    } cases[] = {
        {"captureDisplay", ValueMap{{"displayId", 1}}, "png"},
        {"captureDisplay", ValueMap{{"displayId", 1.0}}, "png"},
        {"captureDisplay", ValueMap{{"displayId", int64_t(1)}}, "png"},
        {"captureDisplay", ValueMap{{"displayId", "1"}}, missingDisplay},
        {"captureDisplay", ValueMap{{"displayId", -1}}, missingDisplay},
        {"captureDisplay", ValueMap{{"displayId", 1.5}}, missingDisplay},
        {"captureDisplay", ValueMap{{"displayId", int64_t(4294967296)}}, missingDisplay},
        {"captureDisplay", ValueMap{{"displayId", 4294967296.0}}, missingDisplay},
        {"captureDisplay", ValueMap{{"displayId", int64_t(4294967295)}}, "CAPTURE_ERROR: Display not found"},
        {"captureDisplay", ValueMap{{"displayId", nan}}, missingDisplay},
        {"captureDisplay", ValueMap{{"displayId", true}}, missingDisplay},
        {"captureDisplay", ValueMap{{"displayId", nullptr}}, missingDisplay},
        {"captureDisplay", ValueMap{}, missingDisplay},
        {"captureDisplay", Value(), missingDisplay},
        {"captureDisplay", Value(1), missingDisplay},
        {"captureDisplay", ValueList{Value(1)}, missingDisplay},
        {"captureWindow", ValueMap{{"windowId", 10}}, "png"},
        {"captureWindow", ValueMap{{"windowId", 10.0}}, "png"},
        {"captureWindow", ValueMap{{"windowId", "10"}}, missingWindow},
        {"captureWindow", ValueMap{{"windowId", -10}}, missingWindow},
        {"captureWindow", ValueMap{{"windowId", int64_t(1) << 32}}, missingWindow},
        {"captureWindow", ValueMap{{"windowId", nan}}, missingWindow},
        {"captureWindow", ValueMap{{"displayId", 10}}, missingWindow},
        {"captureWindow", ValueMap{{"windowId", 99}}, "CAPTURE_ERROR: Window not found"},
        {"captureWindow", Value("10"), missingWindow},
        {"captureArea", area, "png"},
        {"captureArea", areaWith("x", int64_t(10)), "png"},
        {"captureArea", areaWith("displayId", 1.0), "png"},
        {"captureArea", areaWithout("height"), missingArea},
        {"captureArea", areaWithout("displayId"), missingArea},
        {"captureArea", areaWith("x", "10"), missingArea},
        {"captureArea", areaWith("y", nan), missingArea},
        {"captureArea", areaWith("width", std::numeric_limits<double>::infinity()), missingArea},
        {"captureArea", areaWith("displayId", -1), missingArea},
        {"captureArea", areaWith("displayId", int64_t(4294967296)), missingArea},
        {"captureArea", areaWith("displayId", 7), "CAPTURE_ERROR: Display not found"},
        {"captureArea", ValueList{}, missingArea},
        {"captureArea", Value(), missingArea},
    };
    for (const auto& c : cases) {
        // The rows have no names, so a failure prints the method and its arguments.
        EXPECT_EQ(describe(call(c.method, c.args)), c.expected)
            << c.method << " " << c.args.debugString().toStdString();
    }
}

TEST_F(CaptureChannel, AnswersRecordingMethodsAndLeavesUnknownOnesUnimplemented)
{
    // Called without arguments, so the plugin receives null and must answer with an error of its
    // own.
    EXPECT_EQ(describe(call("startRecording")), "INVALID_ARGUMENTS: Invalid arguments");
    EXPECT_EQ(describe(call("stopRecording")), "STOP_ERROR: No active recording");
    EXPECT_EQ(describe(call("isRecording")), "false");
    // An unknown method must be told apart from a known one that failed, hence a separate kind of
    // response and not an error code.
    EXPECT_TRUE(call("noSuchMethod").isNotImplemented());
}

TEST_F(CaptureChannel, CapturesInPhysicalPixelsWithClampedAreas)
{
    test::LogCapture log;
    // Output size is logical size times the scale of the screen: 1440x900 at 2 gives 2880x1800,
    // and 1600x1000 at 1.5 gives 2400x1500. Window 11 would come to 40x40 and is raised to 64x64.
    // Window 12 is on no screen and is still doubled, from 800x600 to 1600x1200. Window 15 is on
    // the screen with scale 1 and keeps 300x200.
    const struct {
        const char* what;
        const char* method;
        // Area positions are given in the space shared by all screens, with y counted up from the
        // bottom edge of the primary. The screen's origin is subtracted: on the upper screen y is
        // 950 - 900 = 50, and on the left one x is -1500 + 1600 = 100 and y is -100 + 200 = 100.
        ValueMap args;
        QSize output;
        // The logical rectangle within the display, unset when a whole display or window is
        // captured. An area that sticks out is moved and keeps its size: 1400 + 100 passes 1440,
        // so x becomes 1340, and 850 + 100 passes 900, so y becomes 800. Only an area larger than
        // the screen is cut: width 2000 becomes 1440 and x becomes 0.
        std::optional<QRectF> source;
    } cases[] = {
        {"display at scale 2", "captureDisplay", {{"displayId", 1}}, {2880, 1800}, std::nullopt},
        {"display at scale 1.5", "captureDisplay", {{"displayId", 3}}, {2400, 1500}, std::nullopt},
        {"window on a scale-2 screen", "captureWindow", {{"windowId", 10}}, {1600, 1200}, std::nullopt},
        {"tiny window", "captureWindow", {{"windowId", 11}}, {64, 64}, std::nullopt},
        {"window on no screen", "captureWindow", {{"windowId", 12}}, {1600, 1200}, std::nullopt},
        {"window above the primary", "captureWindow", {{"windowId", 15}}, {300, 200}, std::nullopt},
        {"area at scale 2", "captureArea",
         {{"displayId", 1}, {"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}}, {600, 400},
         QRectF(10, 20, 300, 200)},
        {"area sticking out", "captureArea",
         {{"displayId", 1}, {"x", 1400}, {"y", 850}, {"width", 100}, {"height", 100}}, {200, 200},
         QRectF(1340, 800, 100, 100)},
        {"area wider than the screen", "captureArea",
         {{"displayId", 1}, {"x", 100}, {"y", 0}, {"width", 2000}, {"height", 100}}, {2880, 200},
         QRectF(0, 0, 1440, 100)},
        {"area with negative x", "captureArea",
         {{"displayId", 1}, {"x", -50}, {"y", 10}, {"width", 100}, {"height", 100}}, {200, 200},
         QRectF(0, 10, 100, 100)},
        // The screen above the primary: frame origin (0, 900) bottom-left.
        {"area at scale 1 above", "captureArea",
         {{"displayId", 2}, {"x", 100}, {"y", 950}, {"width", 300}, {"height", 200}}, {300, 200},
         QRectF(100, 50, 300, 200)},
        // The screen left of the primary: frame origin (-1600, -200) bottom-left.
        {"area at scale 1.5 on the left", "captureArea",
         {{"displayId", 3}, {"x", -1500}, {"y", -100}, {"width", 200}, {"height", 100}}, {300, 150},
         QRectF(100, 100, 200, 100)},
    };
    for (const auto& c : cases) {
        const MethodResponse r = call(c.method, c.args);
        ASSERT_TRUE(r.isSuccess()) << c.what << ": " << r.describe().toStdString();
        // Decoding the reply checks the picture that reaches the caller, not only the size that
        // was requested.
        const QImage image = QImage::fromData(r.value().toBytes(), "PNG");
        EXPECT_EQ(image.size(), c.output) << c.what;
        EXPECT_EQ(lastConfiguration().outputSize, c.output) << c.what;
        EXPECT_EQ(lastConfiguration().sourceRect, c.source) << c.what;
        EXPECT_TRUE(lastConfiguration().showsCursor) << c.what;
    }
    EXPECT_TRUE(log.contains("Display capture at native resolution: 2880x1800"));
    EXPECT_TRUE(log.contains("Area capture - Output: 200x200 (scale: 2.00)"));
    EXPECT_TRUE(log.contains("Area capture - Output: 300x150 (scale: 1.50)"));
}

TEST_F(CaptureChannel, AreaOfADisplayWithoutScreenAsksForNothing)
{
    // Display 9 is known to the platform, but no screen of the fixture carries its number, so
    // there are no bounds to clamp the area to.
    fake_->setDisplays({{1, 1440, 900, {0, 0, 1440, 900}}, {9, 800, 600, {}}});
    test::LogCapture log;
    const MethodResponse r =
        call("captureArea", ValueMap{{"displayId", 9}, {"x", 0}, {"y", 0}, {"width", 300}, {"height", 200}});
    // The request still goes out, shrunk from 300x200 to nothing at scale 1, and the failure comes
    // back afterwards. lastConfiguration relies on that, as it reads the newest entry of a list
    // that must not be empty.
    EXPECT_EQ(lastConfiguration().outputSize, QSize(0, 0));
    EXPECT_EQ(lastConfiguration().sourceRect, QRectF(0, 0, 0, 0));
    EXPECT_TRUE(log.contains("Area capture - Output: 0x0 (scale: 1.00)"));
    ASSERT_TRUE(r.isError());
    EXPECT_EQ(r.error().code, "CAPTURE_ERROR");
}

TEST_F(CaptureChannel, AreaPixelsComeFromTheDisplay)
{
    QImage pixels(2880, 1800, QImage::Format_RGB32);
    pixels.fill(Qt::black);
    // The painted block is the requested area in physical pixels: 10, 20, 300x200 at scale 2 is
    // 20, 40, 600x400. Colours follow the position and the surroundings are black, so a crop that
    // is off by even one pixel differs.
    for (int y = 40; y < 440; ++y)
        for (int x = 20; x < 620; ++x)
            pixels.setPixel(x, y, qRgb(x % 256, y % 256, 77));
    fake_->setDisplayImage(1, pixels);
    const MethodResponse r =
        call("captureArea", ValueMap{{"displayId", 1}, {"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}});
    ASSERT_TRUE(r.isSuccess());
    // QImage compares images of different formats as unequal, and a decoded PNG need not come back
    // as RGB32.
    const QImage image = QImage::fromData(r.value().toBytes(), "PNG").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(image, pixels.copy(20, 40, 600, 400));
}

TEST_F(CaptureChannel, DescribesDisplaysJoinedWithScreens)
{
    // Display 1 agrees with its screen, display 3 reports another logical size than its screen,
    // and display 77 has no screen.
    fake_->setDisplays({{1, 1440, 900, {0, 0, 1440, 900}}, {3, 1066, 666, {}}, {77, 1920, 1080, {}}});
    const MethodResponse r = call("getDisplays");
    ASSERT_TRUE(r.isSuccess());
    // Logical size comes from the display, physical size from the screen and its scale. For
    // display 3 that is 1600x1000 times 1.5, or 2400x1500, and not a multiple of 1066x666. Without
    // a screen the name is made from the number, the physical size is 0 and the scale 1.
    const ValueList expected{
        ValueMap{{"displayId", int64_t(1)}, {"name", "Built-in"}, {"width", int64_t(2880)},
                 {"height", int64_t(1800)}, {"logicalWidth", int64_t(1440)}, {"logicalHeight", int64_t(900)},
                 {"scaleFactor", 2.0}},
        ValueMap{{"displayId", int64_t(3)}, {"name", "Side"}, {"width", int64_t(2400)}, {"height", int64_t(1500)},
                 {"logicalWidth", int64_t(1066)}, {"logicalHeight", int64_t(666)}, {"scaleFactor", 1.5}},
        ValueMap{{"displayId", int64_t(77)}, {"name", "Display 77"}, {"width", int64_t(0)}, {"height", int64_t(0)},
                 {"logicalWidth", int64_t(1920)}, {"logicalHeight", int64_t(1080)}, {"scaleFactor", 1.0}},
    };
    EXPECT_EQ(r.value(), Value(expected)) << r.value().debugString().toStdString();
}

TEST_F(CaptureChannel, ListsTitledWindowsWithAnOwner)
{
    const MethodResponse r = call("getWindows");
    ASSERT_TRUE(r.isSuccess());
    QList<int64_t> ids;
    for (const Value& w : r.value().list())
        ids << *w.map().value("windowId").integer();
    // Windows 13 and 14 are dropped for the missing title and owner. Window 12 stays, since lying
    // outside every screen is no reason to hide it, and the platform's order is kept.
    EXPECT_EQ(ids, (QList<int64_t>{10, 11, 12, 15}));
    const ValueMap first{{"windowId", int64_t(10)}, {"title", "Editor"}, {"ownerName", "Text"},
                         {"x", 100.0}, {"y", 100.0}, {"width", 800.0}, {"height", 600.0}};
    EXPECT_EQ(r.value().list().front(), Value(first));
}

TEST_F(CaptureChannel, ContentFailuresReachTheCallerWithTheirCodes)
{
    // One platform error must keep its text in all three replies, while the code names the
    // operation that failed.
    fake_->setContentError("Screen capture access denied");
    EXPECT_EQ(describe(call("getDisplays")), "GET_DISPLAYS_ERROR: Screen capture access denied");
    EXPECT_EQ(describe(call("getWindows")), "GET_WINDOWS_ERROR: Screen capture access denied");
    EXPECT_EQ(describe(call("captureDisplay", ValueMap{{"displayId", 1}})),
              "CAPTURE_ERROR: Screen capture access denied");
}

TEST_F(CaptureChannel, RequestsPermissionInTheBackground)
{
    // Access is missing at first and granted on request, so the reply of true has to come from
    // asking, which must happen exactly once.
    fake_->setAccess(false, true);
    const MethodResponse r = call("requestPermissions");
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.value(), Value(true));
    EXPECT_EQ(fake_->requestCount(), 1);
}
