/*
 * Drives the screen capture plugin through its method channel on a live X server and checks the
 * lists and pixels it returns. Each test gets its own messenger, registry and channel, while the
 * suite shares one platform object that exists before the first test window. Tests put up windows
 * with known content, send a request through call(), and compare the answer with what was painted.
 * They expect a fixed rig of three monitors and a scale factor taken from the environment.
 */
#include "channel/plugin_registry.h"
#include "host/plugins/screen_capture_kit_plugin.h"
#include "platform/x11/x11_platform.h"
#include "platform/x_test_window.h"
#include "support/qt_wait.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace kestrum;
using channel::MethodChannel;
using channel::MethodResponse;
using channel::Value;
using channel::ValueMap;
using test::XTestWindow;

namespace {

double expectedScale()
{
    bool ok = false;
    const double f = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    // An unset or unparsable variable counts as scale 1, and so does a zero or negative one.
    return ok && f > 0 ? f : 1.0;
}

class CaptureChannelX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Before any test window, so that every window is redirected from its start.
        platform_ = platform::x11::createPlatform();
    }
    // Drops the suite's reference here instead of leaving it to static destruction at process
    // exit.
    static void TearDownTestSuite() { platform_.reset(); }

    CaptureChannelX11() : registry_(messenger_), channel_("screen_capture_kit_plugin", messenger_)
    {
        // The plugin is registered on the same channel that call() invokes, so requests and
        // answers travel through this fixture's messenger.
        registry_.registrarFor("test").addMethodCallDelegate(std::make_unique<host::ScreenCaptureKitPlugin>(platform_),
                                                             channel_);
        // Keep the pointer out of every captured region.
        test::warpPointer(QPoint(5, 5));
    }

    MethodResponse call(const QString& method, const Value& args = {})
    {
        return test::runTask(channel_.invoke(method, args));
    }

    // Needs a platform that reports a primary screen.
    static platform::Screen prim() { return *platform_->screens().screens().primary(); }

    static std::shared_ptr<platform::Platform> platform_;
    // Declared before registry_ and channel_, which are both constructed from it.
    channel::Messenger messenger_;
    channel::PluginRegistry registry_;
    MethodChannel channel_;
};

std::shared_ptr<platform::Platform> CaptureChannelX11::platform_;

QImage decode(const MethodResponse& r)
{
    // Bytes that do not parse as PNG give a null image of size 0x0, not an error.
    return QImage::fromData(r.value().toBytes(), "PNG");
}

}  // namespace

TEST_F(CaptureChannelX11, ListsTheThreeMonitorsInPhysicalPixels)
{
    const MethodResponse r = call("getDisplays");
    ASSERT_TRUE(r.isSuccess()) << r.describe().toStdString();
    const double s = expectedScale();
    const struct {
        const char* name;
        int width, height;
    } expected[] = {{"Prim", 1920, 1080}, {"Left", 2560, 1440}, {"Top", 1280, 1024}};
    ASSERT_EQ(r.value().list().size(), 3u);
    // The order counts too: entry i must be expected[i], with Prim first.
    for (size_t i = 0; i < 3; ++i) {
        const ValueMap& d = r.value().list()[i].map();
        EXPECT_EQ(d.value("name").toString(), expected[i].name);
        EXPECT_EQ(d.value("width"), Value(int64_t(expected[i].width))) << expected[i].name;
        EXPECT_EQ(d.value("height"), Value(int64_t(expected[i].height))) << expected[i].name;
        // The logical width is cut to a whole number: 2560 at scale 1.5 is 1706.67 and must arrive
        // as 1706.
        EXPECT_EQ(d.value("logicalWidth"), Value(int64_t(expected[i].width / s))) << expected[i].name;
        EXPECT_EQ(d.value("scaleFactor"), Value(s)) << expected[i].name;
        EXPECT_GT(*d.value("displayId").integer(), 0);
    }
}

TEST_F(CaptureChannelX11, ListsTitledWindowsOnly)
{
    // Windows are placed from the primary monitor's native corner, which need not be 0,0 when
    // other monitors lie to its left or above it.
    const QPoint origin = prim().nativeGeometry.topLeft();
    XTestWindow titled({QRect(origin + QPoint(100, 100), QSize(300, 200)), "Kestrum titled", "kt", "KTitled",
                        Qt::cyan, {}});
    XTestWindow untitled({QRect(origin + QPoint(500, 100), QSize(300, 200)), "", "ku", "KUntitled", Qt::gray, {}});
    ASSERT_TRUE(titled.show());
    ASSERT_TRUE(untitled.show());
    const MethodResponse r = call("getWindows");
    ASSERT_TRUE(r.isSuccess()) << r.describe().toStdString();
    const auto find = [&](xcb_window_t id) -> const Value* {
        for (const Value& w : r.value().list())
            if (w.map().value("windowId").integer() == int64_t(id))
                return &w;
        // Null means that the host did not list the window, which is the right answer for the
        // untitled one.
        return nullptr;
    };
    const Value* found = find(titled.id());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->map().value("title").toString(), "Kestrum titled");
    EXPECT_EQ(found->map().value("ownerName").toString(), "KTitled");
    // The window is 300 physical pixels wide but is listed in points, so scale 2 gives 150.
    EXPECT_EQ(found->map().value("width"), Value(300 / expectedScale()));
    EXPECT_EQ(find(untitled.id()), nullptr);
}

TEST_F(CaptureChannelX11, AreaCaptureReturnsThePaintedPixels)
{
    const platform::Screen screen = prim();
    const QPoint origin = screen.nativeGeometry.topLeft();
    // Were the image one flat colour, a capture shifted by a few pixels would still compare equal.
    const QImage noise = XTestWindow::noise(QSize(400, 300), 5);
    XTestWindow painted({QRect(origin + QPoint(300, 200), noise.size()), "Kestrum painted", "kp", "KPainted", {}, noise});
    ASSERT_TRUE(painted.show());
    painted.raise();
    // Read back from the window, so that the area follows where it really ended up.
    const QRect where = painted.rootGeometry();

    // An area inside the window, in the selection convention: on the primary
    // display x and y are the offset from its top-left corner, in points.
    const double s = screen.scaleFactor;
    const QRect inside(where.topLeft() + QPoint(40, 30), QSize(200, 100));
    // With the window at its requested place and scale 2, the pixel offset 340,230 becomes 170,115
    // in points.
    const QPointF offset = QPointF(inside.topLeft() - origin) / s;
    const ValueMap args{{"displayId", screen.displayId}, {"x", offset.x()}, {"y", offset.y()},
                        {"width", inside.width() / s}, {"height", inside.height() / s}};
    const MethodResponse r = call("captureArea", args);
    ASSERT_TRUE(r.isSuccess()) << r.describe().toStdString();
    // The expected crop is 200x100 in the window's own pixels, so a capture scaled down to points
    // would not match.
    EXPECT_EQ(test::pixelDifference(decode(r), noise.copy(QRect(QPoint(40, 30), inside.size()))), "");
}

TEST_F(CaptureChannelX11, WindowCaptureReturnsACoveredWindowWhole)
{
    const QPoint origin = prim().nativeGeometry.topLeft();
    const QImage noise = XTestWindow::noise(QSize(320, 240), 9);
    XTestWindow covered({QRect(origin + QPoint(700, 300), noise.size()), "Kestrum covered", "kc", "KCovered", {}, noise});
    ASSERT_TRUE(covered.show());
    // The cover hides everything from 100,50 to the window's bottom-right corner, which is 220x190
    // of its 320x240 pixels.
    XTestWindow cover({QRect(origin + QPoint(800, 350), QSize(300, 300)), "Kestrum cover", "kv", "KCover", Qt::darkRed, {}});
    ASSERT_TRUE(cover.show());
    cover.raise();
    const MethodResponse r = call("captureWindow", ValueMap{{"windowId", covered.id()}});
    ASSERT_TRUE(r.isSuccess()) << r.describe().toStdString();
    // Physical pixels at every scale: the window is 320x240 pixels.
    EXPECT_EQ(test::pixelDifference(decode(r), noise), "");
}

TEST_F(CaptureChannelX11, DisplayCaptureIsAtPhysicalSize)
{
    const MethodResponse r = call("captureDisplay", ValueMap{{"displayId", prim().displayId}});
    ASSERT_TRUE(r.isSuccess()) << r.describe().toStdString();
    // Holds at every scale factor; the logical size at scale 2 would be 960x540.
    EXPECT_EQ(decode(r).size(), QSize(1920, 1080));
    // An id that matches no window must come back as an error response, not as an empty image.
    EXPECT_EQ(call("captureWindow", ValueMap{{"windowId", 1}}).error().message, "Window not found");
}
