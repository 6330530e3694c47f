/*
 * Runs the real main window, with its recording and video handlers, against fake hosts that answer
 * on the method channels. SetUp() only prepares preferences and host replies; a test calls start()
 * to build the window, so it can change either before that. A recording then goes from the
 * dashboard through the handler and the capture service to the fake host, which writes a small
 * file at the requested path. Tests read the outcome from the dashboard's state, the notice bar
 * and the calls the host recorded. Teardown takes the window away before the capture service it
 * was built on.
 */
#pragma once

#include "app_spine/fake_dashboard_services.h"
#include "app_spine/permissions_host.h"
#include "app_spine/test_home.h"
#include "core/services/file_path_service.h"
#include "core/services/preference_keys.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/dashboard/handlers/dashboard_recording_handler.h"
#include "features/dashboard/handlers/dashboard_video_handler.h"
#include "features/dashboard/notices/notice_bar.h"
#include "features/recording/services/recording_controller.h"
#include "features/recording/services/screen_capture_service.h"
#include "features/recording/services/screen_service.h"
#include "my_app.h"
#include "support/fake_host.h"
#include "support/qt_wait.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kestrum::test {

// Builds a picker's reply. An id or size without a value is left out of the map altogether, not
// sent as null, which lets a test give a pick that lacks its width or height.
inline channel::ValueMap selection(const char* type, std::optional<int64_t> displayId, std::optional<int64_t> windowId,
                                   double x, double y, std::optional<double> width, std::optional<double> height,
                                   const char* name = "")
{
    channel::ValueMap map{{"type", type}, {"x", x}, {"y", y}, {"name", name}};
    if (displayId)
        map.insert("displayId", *displayId);
    if (windowId)
        map.insert("windowId", *windowId);
    if (width)
        map.insert("width", *width);
    if (height)
        map.insert("height", *height);
    return map;
}

inline channel::ValueMap display(int64_t id, const char* name, double width, double height)
{
    return {{"displayId", id}, {"name", name}, {"width", width}, {"height", height}};
}

// The save dialog's answers, and what it was asked.
struct SaveDialogScript {
    // Holds no value until a test sets one, so by default the dialog answers without a path.
    std::optional<QString> answer;
    std::vector<app::VideoSaveRequest> requests;
};

// Both parameters are taken by value: a coroutine keeps its own copies, so the script stays alive
// for as long as the task does.
inline QCoro::Task<std::optional<QString>> answerSaveDialog(std::shared_ptr<SaveDialogScript> script,
                                                            app::VideoSaveRequest request)
{
    script->requests.push_back(request);
    std::optional<QString> answer = script->answer;
    co_return answer;
}

// The main window with the real recording and video handlers on a screen
// capture client of its own, and fake hosts on the channels. The fake engine
// writes a few bytes to the requested file at the start, as the host does.
class RecordingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestHome::reset();
        QSettings settings;
        // Fixes the language to US English, since the tests compare notice and button texts word
        // for word.
        settings.setValue(app::prefs::followSystemLocale, false);
        settings.setValue(app::prefs::languageCode, "en");
        settings.setValue(app::prefs::countryCode, "US");
        settings.sync();
        // Calls that earlier tests left on their way to the host.
        ASSERT_TRUE(waitUntil([] { return channel::Messenger::instance().pendingCallCount() == 0; }));
        // Cleared after the wait above, so that late calls of an earlier test are not counted in
        // this one.
        permissions.host.clear();
        capture.reply("requestPermissions", true);
        capture.reply("getDisplays", channel::ValueList{display(1, "Prim", 1920, 1080), display(7, "Top", 1280, 1024)});
        // The picked display is the second in the list and does not start at x 0, so a request
        // that fell back on the first display would be noticed.
        capture.reply("startInteractiveDisplaySelection", selection("display", 7, std::nullopt, 2560, 0, 1280, 1024, "Top"));
        capture.reply("startInteractiveWindowSelection",
                      selection("window", 1, 4242, 100, 120, 640, 480, "Terminal"));
        capture.reply("startInteractiveAreaSelection", selection("area", 1, std::nullopt, 10, 20, 300, 200));
        capture.handle("startRecording", [this](const channel::MethodCall& call, channel::MethodResult result) {
            const QString path = call.arguments.map().value("outputPath").toString();
            // Read at each recording start, so a test may switch it while the window is up. The
            // file is written before success is answered and so exists once the app believes it is
            // recording.
            if (engineWritesFile) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(kRecordedBytes);
            }
            result.success(true);
        });
        capture.reply("stopRecording", true);
        clipboard.reply("copyVideoToClipboard", true);
    }
    void TearDown() override
    {
        // The window goes first because its handlers were built on *captureService; the service
        // may only go once nothing uses it.
        app.reset();
        // Flows still waiting on the capture client finish before it goes.
        EXPECT_TRUE(waitUntil([] { return channel::Messenger::instance().pendingCallCount() == 0; }));
        captureService.reset();
        TestHome::reset();
    }
    void start()
    {
        // A second start() drops the old window before its capture service is replaced below.
        app.reset();
        captureService = std::make_unique<app::ScreenCaptureService>();
        app::DashboardServices services;
        services.makeHandlers = [this](app::DashboardState& state, app::DashboardCallbacks) {
            app::DashboardHandlers handlers;
            // One screen service is shared by the recording service and the handler.
            auto screens = std::make_shared<app::ScreenService>(*captureService);
            auto recordings = std::make_unique<app::RecordingService>(*captureService, app::FilePathService::instance(),
                                                                      screens);
            handlers.recording = std::make_unique<app::DashboardRecordingHandler>(
                state, std::make_unique<app::RecordingController>(std::move(recordings)), screens);
            // The lambda keeps its own share of the script and does not reach it through the
            // fixture.
            const std::shared_ptr<SaveDialogScript> script = saveDialog;
            handlers.video = std::make_unique<app::DashboardVideoHandler>(
                state, app::FilePathService::instance(),
                [script](app::VideoSaveRequest request) { return answerSaveDialog(script, std::move(request)); });
            return handlers;
        };
        services.devices = &devices;
        app = std::make_unique<app::MyApp>(std::move(services));
        app->resize(1000, 700);
        app->show();
        ASSERT_TRUE(waitUntil([&] { return app->appLocale() == app::AppLocale::enUS(); }));
        ASSERT_TRUE(waitUntil([&] { return app->dashboard()->isStartupFinished(); }));
        // Drops the calls made during startup, so counts begin at zero. The replies stay in force:
        // tests clear and then pick again.
        capture.clear();
    }
    app::DashboardScreen& dashboard() { return *app->dashboard(); }
    app::DashboardState& state() { return dashboard().state(); }
    app::NoticeBar& notices() { return *app->noticeBar(); }
    std::optional<QString> noticeText() const
    {
        const auto& current = app->noticeBar()->current();
        return current ? std::optional<QString>(current->text) : std::nullopt;
    }
    channel::ValueMap lastRequest() const { return capture.lastArguments("startRecording").map(); }

    // At 4096 bytes the file is about 0.004 MB, which a notice shows as "0.0 MB".
    static inline const QByteArray kRecordedBytes = QByteArray(4096, 'm');

    PermissionsHost permissions;
    FakeHost capture{QStringLiteral("screen_capture_kit_plugin")};
    FakeHost clipboard{QStringLiteral("com.kestrum.clipboard/methods")};
    FakeDevices devices;
    bool engineWritesFile = true;
    std::shared_ptr<SaveDialogScript> saveDialog = std::make_shared<SaveDialogScript>();
    std::unique_ptr<app::ScreenCaptureService> captureService;
    // Declared after captureService and therefore destroyed before it, the same order as in
    // TearDown().
    std::unique_ptr<app::MyApp> app;
};

}  // namespace kestrum::test
