/*
 * Runs the dashboard screen inside a whole MyApp, by default with fake handlers and devices, and
 * checks its notices, state, content area and stored preferences. The fixture stores an English
 * locale, starts the app and waits for startup to finish; a test then sets answers in the shared
 * FakeOutcomes and calls the screen's handlers directly. The handlers are coroutines: runTask
 * drives one to its end, while a Gate holds one half way so that the state in between can be seen.
 * Stored preferences outlive a single app, so a test can write them and call start() again to see
 * them restored.
 */
#include "core/localization/localization_keys.h"
#include "core/services/preference_keys.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/dashboard/widgets/captured_image_display.h"
#include "features/dashboard/widgets/content_area.h"
#include "features/dashboard/widgets/instructions_view.h"
#include "features/dashboard/widgets/captured_video_display.h"
#include "features/settings/settings_screen.h"
#include "fake_dashboard_services.h"
#include "support/log_capture.h"
#include "my_app.h"
#include "page_stack.h"
#include "permissions_host.h"
#include "support/qt_wait.h"
#include "test_home.h"

#include <QBuffer>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrum::app {
// GoogleTest finds this overload through the namespace of Notice, so it must stay in kestrum::app;
// a failed comparison of notices then prints their text, kind and duration instead of raw bytes.
// The link is not printed, so two notices that differ only there look alike in the output.
void PrintTo(const Notice& notice, std::ostream* os)
{
    // Indexed by the numeric value of NoticeKind: the names must stand in the order of the
    // enumerators, and a new kind needs its own entry here.
    static const char* kinds[] = {"info", "success", "failure", "warning"};
    *os << "{\"" << notice.text.toStdString() << "\", " << kinds[static_cast<int>(notice.kind)] << ", "
        << notice.duration.count() << " ms" << (notice.showsSpinner ? ", spinner}" : "}");
}
}  // namespace kestrum::app

using namespace kestrum;
using namespace kestrum::app;
using namespace std::chrono_literals;
using test::FakeOutcomes;
using test::runTask;
using test::TestHome;

namespace {

// Gives the encoded file rather than an image, since that is the form in which the screenshot
// answer is held. Equal size and colour give equal bytes, which lets a test compare the stored
// image with a second call.
QByteArray png(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The expected texts in these tests are English, so the locale must not follow the machine they
// run on. It has to be stored before MyApp is built; start() then waits until the app has taken it
// up.
void storeEnglish()
{
    QSettings settings;
    settings.setValue(prefs::followSystemLocale, false);
    settings.setValue(prefs::languageCode, "en");
    settings.setValue(prefs::countryCode, "US");
    settings.sync();
}

// Only the name and the size matter: the content is a run of 'v', not a playable video. The QFile
// closes when the function returns, which puts the bytes on disk before a caller looks at the
// size. The directory must outlive every use of the returned path.
QString fileOfSize(const QTemporaryDir& dir, const QString& name, qint64 size)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(size, 'v'));
    return file.fileName();
}

// Holds one running app and the fakes behind it. Members are destroyed in reverse order, so app is
// declared last: it goes before devices, to which the services were given a plain pointer, and
// before host.
class Dashboard : public ::testing::Test {
protected:
    // The order matters: the store is emptied before the language is written, and the host's
    // record is cleared only once no call is pending. A late call from an earlier test would
    // otherwise be counted here, and the first test expects exactly one permission check.
    void SetUp() override
    {
        TestHome::reset();
        storeEnglish();
        // Calls that earlier tests left on their way to the host.
        ASSERT_TRUE(test::waitUntil([] { return channel::Messenger::instance().pendingCallCount() == 0; }));
        host.host.clear();
        start();
    }
    // The app goes first, so that it does not run on while its store is being reset.
    void TearDown() override
    {
        app.reset();
        TestHome::reset();
    }
    // Starts the app, or starts it afresh in the middle of a test. Services without makeHandlers,
    // as in the default argument, mean the fakes. The outcomes are new after each call, so their
    // counters begin at zero and answers must be set again; devices and host are kept, so their
    // counts go on. References taken from the former app's screen or state are dead afterwards.
    void start(DashboardServices services = {})
    {
        // The old app is gone before the new one is built, so two never share the preferences and
        // the host.
        app.reset();
        outcomes = std::make_shared<FakeOutcomes>();
        app = std::make_unique<MyApp>(services.makeHandlers ? std::move(services)
                                                            : test::fakeServices(outcomes, &devices));
        app->resize(1000, 700);
        app->show();
        // Locale and startup both finish later, in the event loop. Without these waits a test
        // could read texts in another language, or defaults where restored values belong.
        ASSERT_TRUE(test::waitUntil([&] { return app->appLocale() == AppLocale::enUS(); }));
        ASSERT_TRUE(test::waitUntil([&] { return app->dashboard()->isStartupFinished(); }));
    }
    // Valid only while the screen lives, and the same goes for state() and content(), which go
    // through it. The notice bar is reached through the app, so it can still be read after the
    // screen was deleted.
    DashboardScreen& dashboard() { return *app->dashboard(); }
    DashboardState& state() { return dashboard().state(); }
    NoticeBar& notices() { return *app->noticeBar(); }
    DashboardContentArea& content() { return *dashboard().contentArea(); }

    test::PermissionsHost host;
    test::FakeDevices devices;
    std::shared_ptr<FakeOutcomes> outcomes;
    std::unique_ptr<MyApp> app;
};

using Act = std::function<QCoro::Task<>(DashboardScreen&)>;

}  // namespace

// Nothing but the language is stored here, so the values are the built-in defaults. The device
// lists of the fake are empty too, hence no selected device.
TEST_F(Dashboard, FirstStartWithAnEmptyStore)
{
    const DashboardState& s = state();
    EXPECT_EQ(s.activeTab, "capture");
    EXPECT_EQ(s.captureMode, "rectangle");
    EXPECT_EQ(s.recordingMode, "fullscreen");
    EXPECT_FALSE(s.recordCamera || s.recordSystemAudio || s.recordMicAudio || s.isRecording);
    EXPECT_EQ(s.countdownTime, 3);
    EXPECT_FALSE(s.selectedCamera || s.selectedSystemAudioDevice || s.selectedMicrophone);
    EXPECT_EQ(s.strokeWidth, 4);
    EXPECT_EQ(s.strokeColor, QColor(Qt::red));

    // One set of handlers, hotkeys registered, permission asked, devices listed.
    EXPECT_EQ(outcomes->handlerSets, 1);
    EXPECT_EQ(outcomes->hotkeyInitializations, 1);
    EXPECT_EQ(devices.initializations, 1);
    // The permission check travels to the host as a message and may arrive after startup has
    // finished, so it is waited for rather than read at once.
    EXPECT_TRUE(test::waitUntil([&] { return host.host.count("checkScreenRecordingPermission") == 1; }));

    // The tool bar row sits above the content area, which shows the instructions.
    ASSERT_EQ(content().content(), DashboardContentArea::Content::instructions);
    // QRect::bottom() is top + height - 1: a bar 50 pixels high at y = 0 has its bottom at 49, and
    // content that starts at 50 passes.
    EXPECT_LE(dashboard().toolbarSlot()->geometry().bottom(), content().geometry().top());
    EXPECT_EQ(content().instructionsView()->instructionTextShown(),
              "Click New or press Super+Shift+S, then drag to select the area to capture.");
    // The capture tab has nothing to stop, so the second line stays empty.
    EXPECT_EQ(content().instructionsView()->stopTextShown(), "");

    // Ends the app inside the test to see the hotkeys given back. The outcomes can still be read
    // because the test shares their ownership, but s refers into the destroyed screen from here
    // on.
    app.reset();
    EXPECT_EQ(outcomes->hotkeyDisposals, 1);
}

// SetUp has already run one app on a store without these choices. They are written now and read by
// the second start(); the language is still stored from before.
TEST_F(Dashboard, StartRestoresTheStoredChoicesAndPicksTheFirstDevices)
{
    QSettings settings;
    settings.setValue(prefs::activeTab, "record");
    settings.setValue(prefs::captureMode, "window");
    settings.setValue(prefs::recordingMode, "area");
    settings.setValue(prefs::recordCamera, true);
    settings.setValue(prefs::recordSystemAudio, false);
    settings.setValue(prefs::recordMicAudio, true);
    settings.setValue(prefs::countdownTime, 5);
    settings.sync();
    // Must be filled before start(), which picks the devices. Two cameras show that the first one
    // is taken; the list of outputs stays empty, so no system audio device can be selected.
    devices.cameraList = {{"Cam A", "cam-a"}, {"Cam B", "cam-b"}};
    devices.inputList = {{"Mic 1", "alsa_input.mic-1"}};
    start();

    const DashboardState& s = state();
    EXPECT_EQ(s.activeTab, "record");
    EXPECT_EQ(s.captureMode, "window");
    EXPECT_EQ(s.recordingMode, "area");
    EXPECT_TRUE(s.recordCamera);
    EXPECT_FALSE(s.recordSystemAudio);
    EXPECT_TRUE(s.recordMicAudio);
    EXPECT_EQ(s.countdownTime, 5);
    EXPECT_EQ(s.selectedCamera, (MediaDevice{"Cam A", "cam-a"}));
    EXPECT_EQ(s.selectedSystemAudioDevice, std::nullopt);
    EXPECT_EQ(s.selectedMicrophone, (MediaDevice{"Mic 1", "alsa_input.mic-1"}));
    ASSERT_NE(content().instructionsView(), nullptr);
    // The text follows the recording mode "area", not the capture mode "window", because the
    // record tab is active. That gives the shortcut ending in A.
    EXPECT_EQ(content().instructionsView()->instructionTextShown(),
              "Click New or press Super+Shift+A, then drag to select the area to record.");
    EXPECT_EQ(content().instructionsView()->stopTextShown(), "Press Super+Shift+E to stop recording.");
}

// Runs a table of actions and compares the whole notice, duration included, not just its text. An
// expected value of nullopt means that the action must stay silent, as after a cancel, a refused
// permission or a stop that leaves no file.
TEST_F(Dashboard, EveryResultIsReportedByItsNotice)
{
    QTemporaryDir dir;
    // 1572864 / (1024 * 1024) = 1.5, which the notice shows as "1.5 MB": its units are powers of
    // 1024.
    const QString video = fileOfSize(dir, "clip.mp4", 1572864);  // 1.5 MiB
    const QString empty = fileOfSize(dir, "empty.mp4", 0);
    // Success and failure notices last the standard time unless a row passes its own, such as the
    // 4s of a stopped recording.
    const auto green = [](QString text, std::chrono::milliseconds d = Notice::kStandardDuration) {
        return std::optional<Notice>(Notice{std::move(text), NoticeKind::success, d});
    };
    const auto red = [](QString text, std::chrono::milliseconds d = Notice::kStandardDuration) {
        return std::optional<Notice>(Notice{std::move(text), NoticeKind::failure, d});
    };
    // The actions return their task instead of awaiting it, so that the loop can hand it to
    // runTask and look at the notices only after it has finished.
    const Act screenshot = [](DashboardScreen& d) { return d._handleScreenshot(); };
    const Act record = [](DashboardScreen& d) { return d._handleRecordingAction(); };
    const Act stop = [](DashboardScreen& d) { return d._handleStopRecording(); };
    const Act copy = [](DashboardScreen& d) { return d._handleCopy(); };
    const Act save = [](DashboardScreen& d) { return d._handleSave(); };
    // A recorded path in the state turns copy and save from the image to the video. The path need
    // not exist, as the handlers are fakes.
    const auto showVideo = [](FakeOutcomes&, DashboardState& s) { s.recordedVideoPath = "/somewhere/clip.mp4"; };
    // The arrange functions may capture video, empty and dir by reference, so these must live as
    // long as the loop. In the error rows the notice puts its own prefix before the thrown
    // message, which is why "Failed to stop recording: " stands there twice. For a video copy,
    // false and no answer at all lead to the same notice.
    const struct {
        const char* name;
        std::function<void(FakeOutcomes&, DashboardState&)> arrange;
        Act act;
        std::optional<Notice> expected;
    } cases[] = {
        {"screenshot", [](FakeOutcomes& o, DashboardState&) { o.screenshot = png({4, 4}, Qt::blue); }, screenshot,
         green("Screenshot copied to clipboard")},
        {"screenshot failed", [](FakeOutcomes& o, DashboardState&) { o.screenshot.reset(); }, screenshot,
         red("Screenshot failed")},
        {"screenshot cancelled", [](FakeOutcomes& o, DashboardState&) { o.screenshotCancelled = true; }, screenshot,
         std::nullopt},
        {"screenshot error", [](FakeOutcomes& o, DashboardState&) { o.screenshotThrows = true; }, screenshot,
         red("Failed to take screenshot.")},
        {"screenshot refused", [](FakeOutcomes& o, DashboardState&) { o.permitted = false; }, screenshot,
         std::nullopt},
        {"recording started", [](FakeOutcomes&, DashboardState&) {}, record, green("Recording started")},
        {"recording not started", [](FakeOutcomes& o, DashboardState&) { o.recordingStarted = false; }, record,
         std::nullopt},
        {"recording error",
         [](FakeOutcomes& o, DashboardState&) { o.recordingError = "Failed to start recording: no screen"; }, record,
         red("Recording failed: Failed to start recording: no screen")},
        {"stop with a file", [&](FakeOutcomes& o, DashboardState&) { o.stopPath = video; }, stop,
         green("Recording stopped\nFile: clip.mp4\nSize: 1.5 MB", 4s)},
        {"stop with an empty file", [&](FakeOutcomes& o, DashboardState&) { o.stopPath = empty; }, stop,
         Notice{"The recording is empty", NoticeKind::warning, 5s}},
        {"stop without a file", [](FakeOutcomes& o, DashboardState&) { o.stopPath.reset(); }, stop, std::nullopt},
        {"stop with a vanished file", [&](FakeOutcomes& o, DashboardState&) { o.stopPath = dir.filePath("gone.mp4"); },
         stop, std::nullopt},
        {"stop error", [](FakeOutcomes& o, DashboardState&) { o.stopError = "Failed to stop recording: boom"; }, stop,
         red("Failed to stop recording: Failed to stop recording: boom")},
        {"copy image", [](FakeOutcomes& o, DashboardState&) { o.copyImage = true; }, copy,
         green("Screenshot copied to clipboard")},
        {"copy image failed", [](FakeOutcomes& o, DashboardState&) { o.copyImage = false; }, copy,
         red("Failed to copy image")},
        {"save image", [](FakeOutcomes& o, DashboardState&) { o.saveImage = "/x/screenshot_1.png"; }, save,
         Notice{"Screenshot saved\nscreenshot_1.png", NoticeKind::success, 6s, false,
                NoticeLink{"Open folder", QUrl::fromLocalFile("/x")}}},
        {"save image failed", [](FakeOutcomes& o, DashboardState&) { o.saveImage.reset(); }, save,
         red("Failed to save screenshot")},
        {"save image cancelled", [](FakeOutcomes& o, DashboardState&) { o.saveCancelled = true; }, save, std::nullopt},
        {"copy video", showVideo, copy, green("Video copied to clipboard")},
        {"copy video failed", [&](FakeOutcomes& o, DashboardState& s) { showVideo(o, s), o.copyVideo = false; }, copy,
         red("Failed to copy video")},
        {"copy video too large", [&](FakeOutcomes& o, DashboardState& s) { showVideo(o, s), o.copyVideo.reset(); },
         copy, red("Failed to copy video")},
        {"save video",
         [&](FakeOutcomes& o, DashboardState& s) { showVideo(o, s), o.saveVideo = "/out/recording_7.mp4"; }, save,
         green("Video saved\nrecording_7.mp4", 4s)},
        {"save video failed", [&](FakeOutcomes& o, DashboardState& s) { showVideo(o, s), o.saveVideo.reset(); }, save,
         red("Failed to save video", 3s)},
    };
    // The outcomes are overwritten in place: the handlers share this very object, and a new one
    // would leave them answering from the old. Counters and callbacks are wiped as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *outcomes = FakeOutcomes{};
        // Of the dashboard's state only this path is put back, or an image row after a video row
        // would act on the video. Other state carries over from row to row, so a row that depends
        // on it must set it in arrange.
        state().recordedVideoPath.reset();
        notices().removeAll();
        c.arrange(*outcomes, state());
        runTask(c.act(dashboard()));
        EXPECT_EQ(notices().current(), c.expected);
        // With nothing queued, the spinner that a stop shows first was replaced by the result and
        // does not wait beside it.
        EXPECT_EQ(notices().queuedCount(), 0);
    }
}

// Looks at the stop half way. The gate keeps the fake handler from answering, so the spinner can
// be seen before the failure takes its place.
TEST_F(Dashboard, StopShowsASpinnerUntilTheRecordingHasStopped)
{
    state().isRecording = true;
    test::Gate gate;
    // Set before the call: a QCoro task runs at once up to its first suspension, so the spinner is
    // already there when _handleStopRecording returns. The gate must live until the task is ready.
    outcomes->gate = &gate;
    outcomes->stopError = "Failed to stop recording: boom";
    QCoro::Task<> stopping = dashboard()._handleStopRecording();
    const Notice spinner{"Stopping recording…", NoticeKind::info, 10s, true};
    EXPECT_EQ(notices().current(), spinner);
    gate.open();
    ASSERT_TRUE(test::waitUntil([&] { return stopping.isReady(); }));
    // The state leaves recording even though the stop failed; otherwise the screen would go on
    // claiming a recording.
    EXPECT_FALSE(state().isRecording);
    EXPECT_EQ(notices().current()->text, "Failed to stop recording: Failed to stop recording: boom");
}

// Two ways of having nothing to stop must look the same to the user: a real handler that is idle,
// and no recording handler at all.
TEST_F(Dashboard, StopWhileNothingRecordsReportsTheService)
{
    // The main window's services, and a set that leaves the recording handler out.
    DashboardServices partial;
    // A non-empty makeHandlers makes start() use this set instead of the fakes; the handlers it
    // returns are all left at their defaults.
    partial.makeHandlers = [](DashboardState&, DashboardCallbacks) { return DashboardHandlers{}; };
    // Taken by value because the elements of an initializer list are const; the copy can then be
    // moved into start().
    for (DashboardServices services : {defaultDashboardServices(), partial}) {
        start(std::move(services));
        runTask(dashboard()._handleStopRecording());
        ASSERT_TRUE(notices().current());
        EXPECT_EQ(notices().current()->text, "Failed to stop recording: No active recording to stop");
        EXPECT_EQ(notices().current()->kind, NoticeKind::failure);
        EXPECT_EQ(notices().queuedCount(), 0);
        EXPECT_FALSE(state().isRecording);
    }
}

// Deletes the screen while an action waits at the gate, then lets the action finish. Its coroutine
// must notice that the screen is gone and neither touch it nor post a result. The rows cover
// success and failure, since both would post a notice on a living screen.
TEST_F(Dashboard, NoticesAppearOnlyWhileTheDashboardIsShown)
{
    QTemporaryDir dir;
    const QString video = fileOfSize(dir, "clip.mp4", 2048);
    const struct {
        const char* name;
        std::function<void(FakeOutcomes&, DashboardState&)> arrange;
        Act act;
    } cases[] = {
        {"screenshot", [](FakeOutcomes& o, DashboardState&) { o.screenshot = png({2, 2}, Qt::red); },
         [](DashboardScreen& d) { return d._handleScreenshot(); }},
        {"screenshot failed", [](FakeOutcomes&, DashboardState&) {},
         [](DashboardScreen& d) { return d._handleScreenshot(); }},
        {"screenshot error", [](FakeOutcomes& o, DashboardState&) { o.screenshotThrows = true; },
         [](DashboardScreen& d) { return d._handleScreenshot(); }},
        {"recording started", [](FakeOutcomes&, DashboardState&) {},
         [](DashboardScreen& d) { return d._handleRecordingAction(); }},
        {"recording error", [](FakeOutcomes& o, DashboardState&) { o.recordingError = "no"; },
         [](DashboardScreen& d) { return d._handleRecordingAction(); }},
        {"stopped", [&](FakeOutcomes& o, DashboardState&) { o.stopPath = video; },
         [](DashboardScreen& d) { return d._handleStopRecording(); }},
        {"stop error", [](FakeOutcomes& o, DashboardState&) { o.stopError = "no"; },
         [](DashboardScreen& d) { return d._handleStopRecording(); }},
        {"copy image", [](FakeOutcomes&, DashboardState&) {}, [](DashboardScreen& d) { return d._handleCopy(); }},
        {"save image", [](FakeOutcomes&, DashboardState&) {}, [](DashboardScreen& d) { return d._handleSave(); }},
        {"copy video", [](FakeOutcomes&, DashboardState& s) { s.recordedVideoPath = "/v.mp4"; },
         [](DashboardScreen& d) { return d._handleCopy(); }},
        {"save video", [](FakeOutcomes& o, DashboardState& s) { s.recordedVideoPath = "/v.mp4", o.saveVideo = "/w.mp4"; },
         [](DashboardScreen& d) { return d._handleSave(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row deleted its screen, so each row needs a new app, and with it new
        // outcomes for the gate and arrange.
        start();
        test::Gate gate;
        outcomes->gate = &gate;
        c.arrange(*outcomes, state());
        QCoro::Task<> running = c.act(dashboard());
        // For a stop this is the spinner, posted while the screen was still there; it may stay.
        // Comparing with this value, and not with an empty bar, lets one check serve all rows.
        const std::optional<Notice> before = notices().current();  // the stop's spinner
        // The order is the point of the test: the action has begun, the screen goes, and only then
        // may the handler answer.
        delete app->dashboard();
        gate.open();
        ASSERT_TRUE(test::waitUntil([&] { return running.isReady(); }));
        test::letTimePass(20);  // a notice posted late would show by now
        EXPECT_EQ(notices().current(), before);
        EXPECT_EQ(notices().queuedCount(), 0);
    }
    // The hotkeys' callbacks outlive the screen and then do nothing.
    runTask(outcomes->callbacks.takeScreenshot());
    runTask(outcomes->callbacks.stopRecording());
    // These outcomes belong to the last row, which saves a video and takes no screenshot, so a
    // count above zero could only come from the callback.
    EXPECT_EQ(outcomes->screenshotsTaken, 0);
}

// One walk through the three kinds of content, where each step starts from what the one before
// left on the screen.
TEST_F(Dashboard, ContentAreaShowsInstructionsImageOrRecording)
{
    // A screenshot: the image, centred.
    outcomes->screenshot = png({120, 80}, QColor(10, 200, 30));
    runTask(dashboard()._handleScreenshot());
    ASSERT_EQ(content().content(), DashboardContentArea::Content::image);
    CapturedImageDisplay* view = content().imageView();
    EXPECT_EQ(view->image().size(), QSize(120, 80));
    EXPECT_EQ(view->image().pixelColor(5, 5), QColor(10, 200, 30));
    // The image is smaller than the area and keeps its own size: 120 by 80, not enlarged.
    EXPECT_EQ(view->imageRect().size(), QSizeF(120, 80));
    EXPECT_EQ(view->imageRect().center(), QRectF(view->rect()).center());
    // The editor is the image view itself, so there is none while a recording or the instructions
    // are shown.
    EXPECT_EQ(content().editor(), view);

    // Cancelled: the image stays.
    outcomes->screenshot.reset();
    // An answer of none changes neither the widget nor the stored bytes. The same pointer shows
    // that the view, and with it any annotations, was not rebuilt.
    runTask(dashboard()._handleScreenshot());
    EXPECT_EQ(content().imageView(), view);
    EXPECT_EQ(state().capturedImage, png({120, 80}, QColor(10, 200, 30)));

    // A recording stops: the image goes, the recording shows.
    QTemporaryDir dir;
    // The file has some bytes because an empty one is reported with a warning instead.
    outcomes->stopPath = fileOfSize(dir, "take.mp4", 100);
    state().isRecording = true;
    runTask(dashboard()._handleStopRecording());
    EXPECT_FALSE(state().capturedImage);
    ASSERT_EQ(content().content(), DashboardContentArea::Content::video);
    EXPECT_EQ(content().videoView()->videoPath(), *outcomes->stopPath);
    EXPECT_EQ(content().editor(), nullptr);

    // A screenshot while the recording shows: back to an image, scaled to fit.
    outcomes->screenshot = png({4000, 1000}, Qt::white);
    runTask(dashboard()._handleScreenshot());
    EXPECT_FALSE(state().recordedVideoPath);
    ASSERT_EQ(content().content(), DashboardContentArea::Content::image);
    // 4000 by 1000 cannot fit into a window 1000 wide, so it shrinks to at most 1000 by 250. The
    // ratio must stay 4, and the centre may be off by half a pixel through rounding.
    const QRectF shown = content().imageView()->imageRect();
    EXPECT_LE(shown.width(), content().width());
    EXPECT_NEAR(shown.width() / shown.height(), 4.0, 0.01);
    EXPECT_NEAR(shown.center().x(), content().imageView()->width() / 2.0, 0.5);

    // No result: the tab's instructions again.
    state().clearCapturedImage();
    // Changing the state does not redraw by itself; rebuild() makes the content area follow it.
    dashboard().rebuild();
    EXPECT_EQ(content().content(), DashboardContentArea::Content::instructions);
}

// The one button takes a screenshot on the capture tab and starts a recording on the record tab.
TEST_F(Dashboard, ActionButtonFollowsTheTab)
{
    outcomes->screenshot = png({2, 2}, Qt::black);
    runTask(dashboard()._handleActionButton());
    EXPECT_EQ(outcomes->screenshotsTaken, 1);
    EXPECT_EQ(outcomes->permissionChecks, 2) << "the button checks, then the screenshot checks again";

    dashboard()._switchTab("record");
    runTask(dashboard()._handleActionButton());
    EXPECT_TRUE(state().isRecording);
    EXPECT_EQ(outcomes->screenshotsTaken, 1);

    outcomes->permitted = false;
    // The run before left a recording going. It is cleared by hand, so that the flag afterwards
    // tells whether the refused permission kept a new one from starting.
    state().isRecording = false;
    runTask(dashboard()._handleActionButton());
    EXPECT_FALSE(state().isRecording);

    // The hotkeys' callbacks reach the same actions.
    outcomes->permitted = true;
    // The record tab is still active, yet this callback takes a screenshot: the hotkeys name their
    // action and do not follow the tab.
    runTask(outcomes->callbacks.takeScreenshot());
    EXPECT_EQ(outcomes->screenshotsTaken, 2);
    runTask(outcomes->callbacks.startRecording());
    EXPECT_TRUE(state().isRecording);
}

TEST_F(Dashboard, TabModesTogglesAndCountdownAreShownAndStored)
{
    dashboard()._switchTab("record");
    // _switchTab gives no task to wait for, so the stored value is polled. The handlers below
    // return tasks and have stored their value when runTask is done.
    ASSERT_TRUE(test::waitUntil([] { return QSettings().value(prefs::activeTab).toString() == "record"; }));
    // The shortcut changes with the recording mode: F for fullscreen, the default here, and R for
    // window below.
    EXPECT_EQ(content().instructionsView()->instructionTextShown(),
              "Click New or press Super+Shift+F, then click the screen to record.");

    runTask(dashboard()._handleRecordingModeChanged("window"));
    EXPECT_EQ(content().instructionsView()->instructionTextShown(),
              "Click New or press Super+Shift+R, then click the window to record.");
    runTask(dashboard()._handleCaptureModeChanged("fullscreen"));
    runTask(dashboard()._handleCountdownChanged(0));
    runTask(dashboard()._handleRecordSystemAudioChanged(true));
    runTask(dashboard()._handleRecordMicAudioChanged(true));
    QSettings settings;
    EXPECT_EQ(settings.value(prefs::recordingMode).toString(), "window");
    EXPECT_EQ(settings.value(prefs::captureMode).toString(), "fullscreen");
    EXPECT_EQ(settings.value(prefs::countdownTime).toInt(), 0);
    EXPECT_TRUE(settings.value(prefs::recordSystemAudio).toBool());
    EXPECT_TRUE(settings.value(prefs::recordMicAudio).toBool());

    // The camera toggle pressed twice stores true, then false.
    runTask(dashboard()._handleRecordCameraChanged(!state().recordCamera));
    EXPECT_TRUE(QSettings().value(prefs::recordCamera).toBool());
    runTask(dashboard()._handleRecordCameraChanged(!state().recordCamera));
    // A missing key also reads as false, so contains() is needed to show that false was really
    // written.
    EXPECT_TRUE(QSettings().contains(prefs::recordCamera));
    EXPECT_FALSE(QSettings().value(prefs::recordCamera).toBool());

    // An unknown tab name is accepted and shows a placeholder text instead of failing.
    dashboard()._switchTab("elsewhere");
    EXPECT_EQ(content().instructionsView()->instructionTextShown(), "Tab content not implemented");
}

// Calls the screen in the way the editor and its tools would, without drawing anything, and then
// checks what a new screenshot clears.
TEST_F(Dashboard, EditorCallbacksDriveTheEditingState)
{
    outcomes->screenshot = png({8, 8}, Qt::green);
    runTask(dashboard()._handleScreenshot());

    int undone = 0, redone = 0;
    dashboard()._handleElementConfigSync(QString("arrow"), 8, Qt::blue);
    // The flags tell whether undo and redo are possible; the two functions are kept in the state
    // and run by _handleUndo and _handleRedo. One undo and two redos give the counts 1 and 2.
    dashboard().onUndoRedoStateChanged(true, true, [&] { ++undone; }, [&] { ++redone; });
    dashboard().onImageEdited(png({8, 8}, Qt::yellow));
    EXPECT_EQ(state().selectedTool, "arrow");
    EXPECT_EQ(state().strokeWidth, 8);
    EXPECT_EQ(state().strokeColor, QColor(Qt::blue));
    EXPECT_TRUE(state().editedImage);
    dashboard()._handleUndo();
    dashboard()._handleRedo();
    dashboard()._handleRedo();
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(redone, 2);
    runTask(dashboard()._exportEditedImage());

    // A new screenshot starts with a clean editor.
    test::LogCapture log;
    runTask(dashboard()._handleScreenshot());
    EXPECT_TRUE(log.contains("DashboardScreen: All annotations cleared"));
    EXPECT_FALSE(state().selectedTool || state().editedImage || state().undoCallback || state().redoCallback);
    EXPECT_FALSE(state().canUndo || state().canRedo);
    EXPECT_EQ(state().strokeWidth, 8) << "the stroke style stays for the next annotation";
    // The callback was dropped with the annotations, so undo now does nothing and the count stays
    // at 1.
    dashboard()._handleUndo();
    EXPECT_EQ(undone, 1);
}

// The settings are a page on the app's stack, not a window: the dashboard stays below at depth 1
// and returns when the page is left.
TEST_F(Dashboard, SettingsOpenAsAPageOverTheDashboard)
{
    int popupsClosed = 0;
    // A pop-up of the editing tools would float above the new page, so the screen has it closed
    // first, through this function.
    dashboard().setEditingToolsPopupCloser([&] { ++popupsClosed; });
    dashboard()._openSettings();
    EXPECT_EQ(popupsClosed, 1);
    ASSERT_EQ(app->pages()->depth(), 2);
    auto* settings = qobject_cast<SettingsScreen*>(app->pages()->top());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->findChild<QLabel*>("SettingsTitle")->text(), "Settings");
    EXPECT_EQ(MyApp::of(settings), app.get());
    settings->findChild<QAbstractButton*>("SettingsBackButton")->click();
    EXPECT_EQ(app->pages()->depth(), 1);
    EXPECT_EQ(app->pages()->currentWidget(), &dashboard());

    // A pop-up that cannot be closed does not keep the settings shut.
    dashboard().setEditingToolsPopupCloser([] { throw std::runtime_error("no overlay"); });
    test::LogCapture log;
    dashboard()._openSettings();
    EXPECT_TRUE(log.contains("Error hiding overlay: no overlay"));
    EXPECT_EQ(app->pages()->depth(), 2);
}

// Reads the two opposite corners, where a diagonal gradient has its end colours, under both
// themes.
TEST_F(Dashboard, BackgroundIsADiagonalGradientOfTheTheme)
{
    const struct {
        ThemeMode mode;
        QRgb topLeft, bottomRight;
    } cases[] = {{ThemeMode::dark, 0xFF1E1E2E, 0xFF141422}, {ThemeMode::light, 0xFFF6F7F9, 0xFFEEF1F5}};
    for (const auto& c : cases) {
        app->setThemeMode(c.mode);
        // The theme changes step by step; a picture taken before it reaches its target would hold
        // colours in between.
        ASSERT_TRUE(test::waitUntil([&] { return app->themeData() == app->targetTheme(); }));
        const QImage shot = dashboard().grab().toImage();
        // Allows two steps per channel for rounding in the gradient: an expected red of 0x1E,
        // which is 30, accepts 28 to 32.
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
        };
        EXPECT_TRUE(near(shot.pixelColor(0, 0), QColor::fromRgba(c.topLeft))) << shot.pixelColor(0, 0).name().toStdString();
        // Taken from the picture and not from the widget, since the two differ in size on a scaled
        // display.
        const QPoint corner(shot.width() - 1, shot.height() - 1);
        EXPECT_TRUE(near(shot.pixelColor(corner), QColor::fromRgba(c.bottomRight)))
            << shot.pixelColor(corner).name().toStdString();
    }
}
