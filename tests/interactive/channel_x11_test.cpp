/*
 * Runs the plugin's interactive calls from end to end on an X11 display: a call goes over a method
 * channel to the plugin, overlays appear, synthetic input picks or cancels, and the reply is
 * checked. The capture calls return PNG data, or a NO_SELECTION error after Escape, while the
 * start calls describe the pick, or answer null. A call is started first and awaited only after
 * the input, as it cannot finish until something is picked, cancelled or superseded.
 */
#include "channel/plugin_registry.h"
#include "host/interactive/area_selector_view.h"
#include "host/plugins/screen_capture_kit_plugin.h"
#include "platform/x11/x11_platform.h"
#include "support/qt_wait.h"
#include "support/rig/overlay_probe.h"
#include "support/rig/rig_screens.h"
#include "support/rig/x11_rig.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace kestrum;
using channel::MethodChannel;
using channel::MethodResponse;
using channel::Value;
using channel::ValueMap;

namespace {

// The platform is shared by the whole suite, while each test gets its own messenger, registry,
// plugin and channel, so no selection held by the plugin carries over to the next test.
class InteractiveChannel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform_ = platform::x11::createPlatform(); }
    static void TearDownTestSuite() { platform_.reset(); }

    InteractiveChannel() : registry_(messenger_), channel_("screen_capture_kit_plugin", messenger_)
    {
        registry_.registrarFor("test").addMethodCallDelegate(std::make_unique<host::ScreenCaptureKitPlugin>(platform_),
                                                             channel_);
        screens_ = platform_->screens().screens();
    }

    // The task begins to run as soon as it is made, which is why overlays can appear before
    // runTask() awaits it.
    QCoro::Task<MethodResponse> start(const char* method) { return channel_.invoke(QString::fromLatin1(method)); }

    const platform::Screen& screen(const char* name) const { return test::rig::screenNamed(screens_, name); }

    static std::shared_ptr<platform::Platform> platform_;
    // Has to stay ahead of registry_ and channel_, whose constructors take it; members are built
    // in the order they are declared.
    channel::Messenger messenger_;
    channel::PluginRegistry registry_;
    MethodChannel channel_;
    platform::ScreenList screens_;
};

std::shared_ptr<platform::Platform> InteractiveChannel::platform_;

constexpr int kPointerMargin = 40;  // pixels around the pointer left out of comparisons

}  // namespace

// The overlays are up while the pick is made, so a trace of them in the picture would differ from
// the bare screen.
TEST_F(InteractiveChannel, DisplayScreenshotIsTheMonitorWithoutOverlayPixels)
{
    const platform::Screen& prim = screen("Prim");
    test::rig::PatternWindow window("Kestrum Frozen Pattern", test::rig::patternImage({600, 400}, 3),
                                    prim.nativeGeometry.topLeft() + QPoint(300, 200));
    ASSERT_TRUE(window.waitShown());
    ASSERT_TRUE(window.waitPainted());
    // It will not repaint anything the overlays covered.
    window.freeze();

    auto reply = start("captureInteractiveDisplay");
    ASSERT_TRUE(test::waitForOverlays(3));
    // The pattern ends at (900, 600), so the 40 pixels left out around (1500, 900) hide no part of
    // it.
    const QPoint pick = prim.nativeGeometry.topLeft() + QPoint(1500, 900);
    test::rig::click(pick);
    const MethodResponse r = test::runTask(std::move(reply));
    ASSERT_TRUE(r.isSuccess()) << r.describe().toStdString();
    const QImage png = QImage::fromData(r.value().toBytes(), "PNG");
    ASSERT_EQ(png.size(), prim.nativeGeometry.size());

    // The comparison reads the live screen, so it must wait for the overlays to go.
    ASSERT_TRUE(test::waitForOverlaysGone());
    EXPECT_EQ(test::rig::differingFromScreen(png, prim.nativeGeometry, pick - prim.nativeGeometry.topLeft(), kPointerMargin),
              0);
}

// Compares with the source pattern, not the screen, so a neighbour or an overlay in the picture
// would show.
TEST_F(InteractiveChannel, WindowScreenshotIsTheWindowAlone)
{
    const platform::Screen& left = screen("Left");
    const QImage pattern = test::rig::patternImage({420, 300}, 4);
    test::rig::PatternWindow window("Kestrum Window Pattern", pattern, left.nativeGeometry.topLeft() + QPoint(500, 400));
    ASSERT_TRUE(window.waitShown());
    ASSERT_TRUE(window.waitPainted());
    window.freeze();

    auto reply = start("captureInteractiveWindow");
    ASSERT_TRUE(test::waitForOverlays());
    const auto content = platform_->content().shareableContent();
    ASSERT_TRUE(content);
    const platform::ShareableWindow* listed = content->window(window.windowId());
    ASSERT_NE(listed, nullptr);
    // The listed frame is in top-left points; the conversion rounds outwards to whole root pixels.
    const QRect native = screens_.topLeftToNative(listed->frame).toAlignedRect();
    // Inside the 420 x 300 pattern, near its lower left corner; the margin around this point is
    // not compared.
    const QPoint pick = native.topLeft() + QPoint(30, 250);
    test::rig::click(pick);
    const MethodResponse r = test::runTask(std::move(reply));
    ASSERT_TRUE(r.isSuccess()) << r.describe().toStdString();
    const QImage png = QImage::fromData(r.value().toBytes(), "PNG");
    ASSERT_EQ(png.size(), pattern.size());
    EXPECT_EQ(test::rig::differingPixels(png, pattern, pick - native.topLeft(), kPointerMargin), 0);
    ASSERT_TRUE(test::waitForOverlaysGone());
}

// One channel serves all six calls in turn, so this also shows that a cancelled selection leaves
// the plugin ready for the next.
TEST_F(InteractiveChannel, EscapeAnswersEachMethodOnce)
{
    const struct {
        const char* method;
        int overlays;  // -1: one per candidate window
        std::optional<QString> message;  // none: a null success
    } cases[] = {
        {"captureInteractiveDisplay", 3, QStringLiteral("No display selected")},
        {"captureInteractiveArea", 3, QStringLiteral("No area selected")},
        {"captureInteractiveWindow", -1, QStringLiteral("No window selected")},
        {"startInteractiveDisplaySelection", 3, std::nullopt},
        {"startInteractiveAreaSelection", 3, std::nullopt},
        {"startInteractiveWindowSelection", -1, std::nullopt},
    };
    // Something to offer in window mode.
    test::rig::PatternWindow window("Kestrum Escape Pattern", test::rig::patternImage({300, 200}, 5),
                                    screen("Top").nativeGeometry.topLeft() + QPoint(100, 100));
    ASSERT_TRUE(window.waitShown());
    for (const auto& c : cases) {
        auto reply = start(c.method);
        ASSERT_TRUE(test::waitForOverlays(c.overlays)) << c.method;
        test::rig::key("Escape");
        const MethodResponse r = test::runTask(std::move(reply));
        if (c.message) {
            ASSERT_TRUE(r.isError()) << c.method << ": " << r.describe().toStdString();
            EXPECT_EQ(r.error().code, "NO_SELECTION");
            EXPECT_EQ(r.error().message, *c.message);
        } else {
            ASSERT_TRUE(r.isSuccess()) << c.method << ": " << r.describe().toStdString();
            EXPECT_TRUE(r.value().isNull()) << c.method;
        }
        // The next round counts overlays again, so those of this one must be gone by then.
        EXPECT_TRUE(test::waitForOverlaysGone()) << c.method;
    }
}

// A newer call ends the running one with the reply a cancel would give, then shows its own
// overlays; the click in the middle of Top answers the second call.
TEST_F(InteractiveChannel, ASupersededCallGetsItsOneReply)
{
    auto first = start("captureInteractiveDisplay");
    ASSERT_TRUE(test::waitForOverlays(3));
    auto second = start("startInteractiveDisplaySelection");
    const MethodResponse superseded = test::runTask(std::move(first));
    ASSERT_TRUE(superseded.isError()) << superseded.describe().toStdString();
    EXPECT_EQ(superseded.error().code, "NO_SELECTION");

    ASSERT_TRUE(test::waitForOverlays(3));
    const platform::Screen& top = screen("Top");
    test::rig::click(top.nativeGeometry.center());
    const MethodResponse picked = test::runTask(std::move(second));
    ASSERT_TRUE(picked.isSuccess()) << picked.describe().toStdString();
    const ValueMap& map = picked.value().map();
    EXPECT_EQ(map.value("displayId"), Value(top.displayId));
    EXPECT_EQ(map.value("x"), Value(top.frame.x()));
    EXPECT_EQ(map.value("y"), Value(top.frame.y()));
    EXPECT_EQ(map.keys().size(), 9u);
}

// The pattern covers (50, 20) to (750, 520), so the whole area from (100, 50) to (400, 250) lies
// on known, frozen pixels.
TEST_F(InteractiveChannel, AreaScreenshotIsThatPartOfTheScreenAlone)
{
    const platform::Screen& prim = screen("Prim");
    test::rig::PatternWindow window("Kestrum Area Pattern", test::rig::patternImage({700, 500}, 6),
                                    prim.nativeGeometry.topLeft() + QPoint(50, 20));
    ASSERT_TRUE(window.waitShown());
    ASSERT_TRUE(window.waitPainted());
    window.freeze();

    auto reply = start("captureInteractiveArea");
    ASSERT_TRUE(test::waitForOverlays(3));
    const auto origin = prim.nativeGeometry.topLeft();
    // 300 x 200, 100 points from the left and 50 from the top.
    ASSERT_TRUE(test::dragOnOverlays(origin + QPoint(100, 50), origin + QPoint(400, 250)));
    const host::AreaSelectorView* view = nullptr;
    // The tool bar exists only after the drag has been handled, so the view is found by waiting
    // for a Confirm button.
    ASSERT_TRUE(test::waitUntil([&] {
        for (auto* w : test::shownOverlays()) {
            auto* v = qobject_cast<host::AreaSelectorView*>(w->contentView());
            if (v && v->confirmButton())
                view = v;
        }
        return view != nullptr;
    }, test::rig::kTimeoutMs));
    test::rig::click(test::nativeCentre(view->confirmButton(), screens_));
    const MethodResponse r = test::runTask(std::move(reply));
    ASSERT_TRUE(r.isSuccess()) << r.describe().toStdString();
    // The display and window captures answer with bare bytes; this one needs a map, as saveAs
    // travels with the image. Exactly these two keys are expected.
    const ValueMap& map = r.value().map();
    EXPECT_EQ(map.keys(), (std::vector<QString>{"imageBytes", "saveAs"}));
    EXPECT_EQ(map.value("saveAs"), Value(false));
    const QImage png = QImage::fromData(map.value("imageBytes").toBytes(), "PNG");
    ASSERT_EQ(png.size(), QSize(300, 200));

    ASSERT_TRUE(test::waitForOverlaysGone());
    // The pointer rests on the tool bar, outside the area: every pixel counts.
    EXPECT_EQ(test::rig::differingFromScreen(png, QRect(origin + QPoint(100, 50), QSize(300, 200))), 0);
}
