/*
 * Checks the start of the program: which plugins and channels get registered, which root an engine
 * view shows for given arguments, and how the main window is placed, opened and closed. The
 * channel tests build a messenger and a registry of their own, register the plugins and then call
 * channels through the messenger. The window test goes through the delegate instead, from
 * construction through launch to the end of the event loop. The update checker is one instance
 * shared by the whole process, so its state carries over from test to test, and a global
 * environment waits for it after the last one.
 */
#include "app/engine_view.h"
#include "support/log_capture.h"
#include "core/services/update_checker.h"
#include "channel/plugin_registry.h"
#include "host/runner/app_delegate.h"
#include "host/runner/generated_plugin_registrant.h"
#include "host/runner/kestrum_plugin.h"
#include "host/runner/main_host_window.h"
#include "host/runner/window_placement.h"
#include "support/qt_wait.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kestrum;
using channel::MethodChannel;

namespace {

// The main roots these tests start look for updates in the background; a
// request still open when the program ends is left to Qt's network thread
// half done, which the leak checker rightly reports.
class UpdateCheckEnded : public testing::Environment {
public:
    // Global environments are torn down after the last test, while the program still runs, so a
    // request started by any test gets its chance to finish here.
    void TearDown() override
    {
        EXPECT_TRUE(test::waitUntil([] { return !app::UpdateChecker::instance().isChecking(); }));
    }
};
// The initializer is what matters: it registers the environment before main runs. GoogleTest owns
// the object and deletes it.
const testing::Environment* const kUpdateCheckEnded = testing::AddGlobalTestEnvironment(new UpdateCheckEnded);

}  // namespace

TEST(HostStartup, RegistersTheOwnChannelsInOrder)
{
    channel::Messenger messenger;
    channel::PluginRegistry registry(messenger);
    host::KestrumPlugin::registerWith(registry.registrarFor(host::KestrumPlugin::kKey), true);

    const QStringList expected{"com.kestrum.ffmpeg/methods", "com.kestrum.permissions/methods",
                               "com.kestrum.clipboard/methods", "screen_capture_kit_plugin"};
    EXPECT_EQ(host::KestrumPlugin::registeredChannels(true), expected);
    // Direct children come back in the order they were added, so comparing by index also checks
    // the order of registration.
    const auto plugins = registry.registrarFor(host::KestrumPlugin::kKey).findChildren<channel::Plugin*>(
        QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(plugins.size(), 4);
    const QStringList classes{"kestrum::host::FFmpegPlugin", "kestrum::host::PermissionsPlugin",
                              "kestrum::host::ClipboardPlugin", "kestrum::host::ScreenCaptureKitPlugin"};
    // The class name comes from the object's own meta-object, so it names the actual plugin class
    // although the list holds base pointers.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QString::fromLatin1(plugins[i]->metaObject()->className()), classes[i]);

    for (const QString& name : expected) {
        // Not implemented means that a handler received the call and declined the method; a
        // channel without a handler gives a missing-handler response instead.
        const auto response = test::runTask(MethodChannel(name, messenger).invoke("noSuchMethod"));
        EXPECT_TRUE(response.isNotImplemented()) << name.toStdString();
    }
}

TEST(HostStartup, WithoutScreenCaptureTheCaptureChannelHasNoHandler)
{
    channel::Messenger messenger;
    channel::PluginRegistry registry(messenger);
    host::KestrumPlugin::registerWith(registry.registrarFor(host::KestrumPlugin::kKey), false);
    EXPECT_TRUE(test::runTask(MethodChannel("screen_capture_kit_plugin", messenger).invoke("startRecording"))
                    .isMissingHandler());
    // Leaving out screen capture must not take the other channels with it: an unknown method still
    // reaches the clipboard handler.
    EXPECT_FALSE(test::runTask(MethodChannel("com.kestrum.clipboard/methods", messenger).invoke("x")).isMissingHandler());
}

TEST(AppEntry, MultiWindowArgumentsStartTheOverlayRoot)
{
    // The first argument alone decides, and its case counts: MULTI_WINDOW gives the main root,
    // while multi_window gives the overlay root even when the third argument is not JSON.
    const struct {
        QStringList args;
        const char* root;
    } cases[] = {
        {{}, "MyApp"},
        {{"MULTI_WINDOW", "1", "{}"}, "MyApp"},
        {{"other"}, "MyApp"},
        {{"multi_window", "1", R"({"screen":{"id":2}})"}, "ScreenOverlayEntry"},
        {{"multi_window", "x", "not json"}, "ScreenOverlayEntry"},
    };
    test::LogCapture log;
    // Has to be read before the loop, since the first main root changes it. If an earlier test
    // already caused the look for updates, none may be logged here; otherwise exactly one,
    // although three cases start a main root.
    const bool askedBefore = app::UpdateChecker::instance().hasAskedThisRun();
    for (const auto& c : cases) {
        app::EngineView view(c.args);
        ASSERT_TRUE(test::waitUntil([&] { return view.root() != nullptr; }));
        EXPECT_EQ(view.root()->objectName(), c.root) << c.args.join(' ').toStdString();
    }
    // One look for updates in the run, from the first main root; overlays never ask.
    EXPECT_EQ(log.countContaining("UpdateChecker: checking"), askedBefore ? 0 : 1);
}

TEST(HostStartup, MainWindowKeepsItsFrameAndQuitsWithTheLastWindow)
{
    channel::Messenger messenger;
    host::AppDelegate delegate(messenger);
    host::MainHostWindow* window = delegate.mainWindow();
    EXPECT_EQ(window->windowTitle(), "Kestrum");
    // The default size, as far as the monitor has room for it.
    const QSize opened = window->size();
    // Holds only if neither side exceeds the default size; a smaller window passes.
    EXPECT_EQ(opened.boundedTo(host::MainHostWindow::kDefaultSize), opened);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(window->geometry()));
    EXPECT_EQ(delegate.registry().keys(), host::publishedPluginKeys());

    delegate.launch();
    ASSERT_TRUE(test::waitUntil([&] { return window->engineView()->root() != nullptr; }));
    // Launching must not resize the window, even once the root is there.
    EXPECT_EQ(window->size(), opened);
    EXPECT_EQ(delegate.registry().keys().last(), host::KestrumPlugin::kKey);

    // Closing the last window ends the event loop; a timer fails the test otherwise.
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    // The close waits for the event loop to run; closing before exec() would lose the quit, and
    // the loop would go on until the timeout below.
    QTimer::singleShot(0, window, [window] { window->close(); });
    QTimer::singleShot(60000, qApp, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST(MainWindowPlacement, CentredOnThePointersMonitorOrRestoredWhereItFits)
{
    // Prim at the bottom right, Left below-left of Top, as on the rig.
    const QList<QRect> monitors{{2560, 1440, 1920, 1080}, {0, 1080, 2560, 1440}, {2560, 0, 1280, 1024}};
    const QSize preferred(1200, 800), minimum(720, 480);
    const int title = 30;
    // Rectangles leave out the title bar, but centring counts it. On Left, x is (2560 - 1200) / 2
    // = 680 and y is 1080 + (1440 - 830) / 2 + 30 = 1415. The remembered top of 10 is refused
    // because a title bar of 30 would begin at -20.
    const struct {
        const char* what;
        std::optional<QRect> remembered;
        std::optional<QPoint> pointer;
        QRect placed;
    } cases[] = {
        {"on the pointer's monitor", std::nullopt, QPoint(100, 2000), {680, 1415, 1200, 800}},
        {"pointer on no monitor: the primary", std::nullopt, QPoint(100, 100), {2920, 1595, 1200, 800}},
        {"pointer unknown: the primary", std::nullopt, std::nullopt, {2920, 1595, 1200, 800}},
        {"remembered and still on a monitor", QRect(2600, 100, 1000, 700), QPoint(100, 2000), {2600, 100, 1000, 700}},
        {"remembered across two monitors", QRect(2000, 1500, 1000, 700), QPoint(100, 2000), {680, 1415, 1200, 800}},
        {"remembered off every monitor", QRect(9000, 9000, 1000, 700), std::nullopt, {2920, 1595, 1200, 800}},
        {"remembered title bar off the top", QRect(2600, 10, 1000, 700), std::nullopt, {2920, 1595, 1200, 800}},
        {"remembered below the minimum", QRect(2600, 100, 100, 50), std::nullopt, {2920, 1595, 1200, 800}},
        {"small monitor: shrunk to fit", std::nullopt, QPoint(2600, 10), {2600, 30 + 0, 1200, 800}},
    };
    for (const auto& c : cases) {
        // The 0 is the index of the primary monitor, here Prim, where the cases without a usable
        // pointer or remembered place end up.
        const QRect placed = host::mainWindowPlacement(c.remembered, monitors, 0, c.pointer, preferred, minimum, title);
        if (QString(c.what).startsWith("small"))
            EXPECT_TRUE(monitors[2].contains(placed.adjusted(0, -title, 0, 0))) << c.what;
        else
            EXPECT_EQ(placed, c.placed) << c.what;
    }
    // A monitor too small for the minimum keeps the top-left corner on it.
    const QRect tiny = host::mainWindowPlacement(std::nullopt, {QRect(0, 0, 640, 400)}, 0, std::nullopt, preferred,
                                                 minimum, title);
    // The size stays at the minimum of 720x480 and runs over the right and bottom edges of
    // 640x400; y is 30, so the title bar starts at the monitor's top.
    EXPECT_EQ(tiny, QRect(0, title, 720, 480));
}
