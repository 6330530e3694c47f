/*
 * Drives the real dashboard hotkey handler from a simulated key press to its visible effect. The
 * fixture builds the main window's root over a HotkeyService with an in-memory registrar; a press
 * goes through registrar and service to the handler, which changes the dashboard state and calls
 * the fake capture and recording handlers. FakeOutcomes is shared with those fakes, to count
 * screenshots and to set errors. Effects may come later, so the tests wait for them. The handler
 * refers to the service, so the root has to be destroyed before it.
 */
#include "app_spine/fake_dashboard_services.h"
#include "app_spine/test_home.h"
#include "core/localization/localization_keys.h"
#include "core/services/file_path_service.h"
#include "core/services/hotkey_service.h"
#include "core/services/preference_keys.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/dashboard/handlers/dashboard_hotkey_handler.h"
#include "my_app.h"
#include "platform/hotkeys/fake_hotkey_registrar.h"
#include "support/qt_wait.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace kestrum::test {
namespace {

using app::DashboardHotkeyHandler;
using app::HotkeyService;
using platform::FakeHotkeyRegistrar;

// Qt's Meta modifier is the Super key on Linux. The handler's registered keys are pressed with
// this pair.
constexpr Qt::KeyboardModifiers kSuperShift = Qt::MetaModifier | Qt::ShiftModifier;

// The main window's root whose hotkey handler is the real one, on a service
// over the in-memory registrar; the other handlers are fakes.
class HotkeyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestHome::reset();
        QSettings settings;
        // The language is fixed before the root is built, because SetUp waits for the en_US locale
        // and would time out under another one.
        settings.setValue(app::prefs::followSystemLocale, false);
        settings.setValue(app::prefs::languageCode, "en");
        settings.setValue(app::prefs::countryCode, "US");
        settings.sync();
        registrar = std::make_shared<FakeHotkeyRegistrar>();
        service = std::make_unique<HotkeyService>(registrar);
        outcomes = std::make_shared<FakeOutcomes>();
        app::DashboardServices services = fakeServices(outcomes, &devices);
        // Keeps the original factory, since the assignment below replaces the member. The new
        // factory calls this copy for its fakes and then swaps in the real hotkey handler.
        auto makeFakes = services.makeHandlers;
        services.makeHandlers = [this, makeFakes](app::DashboardState& state, app::DashboardCallbacks callbacks) {
            // The callbacks are passed by copy here and moved into the real handler afterwards;
            // the other order would leave the fakes with emptied ones.
            app::DashboardHandlers handlers = makeFakes(state, callbacks);
            handlers.hotkeys = std::make_unique<DashboardHotkeyHandler>(
                state, *service, app::FilePathService::instance(), std::move(callbacks));
            return handlers;
        };
        root = std::make_unique<app::MyApp>(std::move(services));
        root->resize(1000, 700);
        root->show();
        // The hotkeys are registered after the window is shown, so a press before this point could
        // find no key.
        ASSERT_TRUE(waitUntil([&] { return service->isInitialized(); }, 30000));
        ASSERT_TRUE(waitUntil([&] { return root->appLocale() == app::AppLocale::enUS(); }, 30000));
        // The stored modes and tab load after the window shows; a test that
        // sets the state itself must not be overtaken by them.
        ASSERT_TRUE(waitUntil([&] { return root->dashboard()->isStartupFinished(); }, 30000));
    }
    void TearDown() override
    {
        // The root goes first because its handler holds a reference to the service. A test that
        // has already reset the root is fine here, as resetting an empty pointer does nothing.
        root.reset();
        service.reset();
        TestHome::reset();
    }
    app::DashboardState& state() { return root->dashboard()->state(); }

    std::shared_ptr<FakeHotkeyRegistrar> registrar;
    std::unique_ptr<HotkeyService> service;
    std::shared_ptr<FakeOutcomes> outcomes;
    // The services are given a pointer to this, so it is declared before the root and outlives it.
    FakeDevices devices;
    std::unique_ptr<app::MyApp> root;
};

TEST_F(HotkeyFixture, EachCaptureAndRecordingKeySetsAndStoresTabAndModeThenActs)
{
    // Screenshot keys store their mode under captureMode, recording keys under recordingMode. Key
    // S, for example, starts from the "record" tab and must end with tab "capture", mode
    // "rectangle" and one more screenshot.
    const struct {
        Qt::Key key;
        const char* tab;
        const char* modeKey;
        const char* mode;
        bool screenshot;
    } cases[] = {
        {Qt::Key_S, "capture", app::prefs::captureMode, "rectangle", true},
        {Qt::Key_1, "capture", app::prefs::captureMode, "fullscreen", true},
        {Qt::Key_2, "capture", app::prefs::captureMode, "window", true},
        {Qt::Key_R, "record", app::prefs::recordingMode, "window", false},
        {Qt::Key_A, "record", app::prefs::recordingMode, "area", false},
        {Qt::Key_F, "record", app::prefs::recordingMode, "fullscreen", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Start from the other tab, so that the switch is seen.
        state().activeTab = c.screenshot ? "record" : "capture";
        // A recording key from the row before leaves this true, and the wait below would then pass
        // without the new key doing anything.
        state().isRecording = false;
        const int shots = outcomes->screenshotsTaken;
        const bool startedBefore = state().isRecording;
        ASSERT_FALSE(startedBefore);
        ASSERT_TRUE(registrar->press({c.key, kSuperShift}));
        // The action is the last step of a key press, so once it is seen, tab and mode must
        // already be set and stored; they are checked without a further wait.
        if (c.screenshot)
            ASSERT_TRUE(waitUntil([&] { return outcomes->screenshotsTaken == shots + 1; }, 30000));
        else
            ASSERT_TRUE(waitUntil([&] { return state().isRecording; }, 30000));
        EXPECT_EQ(state().activeTab, c.tab);
        EXPECT_EQ(c.screenshot ? state().captureMode : state().recordingMode, c.mode);
        QSettings settings;
        EXPECT_EQ(settings.value(app::prefs::activeTab).toString(), c.tab);
        EXPECT_EQ(settings.value(c.modeKey).toString(), c.mode);
    }
}

TEST_F(HotkeyFixture, StopWithNothingRecordingShowsTheRedNotice)
{
    // Makes the fake stop fail with this text, which must reach the user after the translated
    // message.
    outcomes->stopError = QStringLiteral("No active recording to stop");
    ASSERT_TRUE(registrar->press({Qt::Key_E, kSuperShift}));
    const QString expected = root->localization().translate(app::l10n::stopRecordingFailed);
    ASSERT_TRUE(waitUntil(
        [&] {
            // There is no current notice until one is shown, so it is tested before its kind and
            // text are read.
            const auto& notice = root->noticeBar()->current();
            return notice && notice->kind == app::NoticeKind::failure && notice->text.startsWith(expected);
        },
        30000));
    EXPECT_TRUE(root->noticeBar()->current()->text.contains("No active recording to stop"));
}

TEST_F(HotkeyFixture, UndoAndRedoActOnlyOnAShownScreenshotWithAToolSelected)
{
    int undos = 0, redos = 0;
    // Image and tool are both required: of the four combinations, just the last one lets the
    // callbacks run, once each.
    const struct {
        bool image;
        bool tool;
        int expected;
    } cases[] = {{false, false, 0}, {true, false, 0}, {false, true, 0}, {true, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image << c.tool);
        undos = redos = 0;
        if (c.image)
            state().capturedImage = QByteArray("png");
        else
            state().capturedImage.reset();
        if (c.tool)
            state().selectedTool = QStringLiteral("rectangle");
        else
            state().selectedTool.reset();
        state().undoCallback = [&] { ++undos; };
        state().redoCallback = [&] { ++redos; };
        // Undo and redo are called through the service's callbacks instead of a key press, so
        // these must be set before the calls below.
        ASSERT_TRUE(service->onUndoHotkey && service->onRedoHotkey);
        // A key press acts on the state as it is when the key comes.
        service->onUndoHotkey();
        service->onRedoHotkey();
        EXPECT_EQ(undos, c.expected);
        EXPECT_EQ(redos, c.expected);
    }
}

TEST_F(HotkeyFixture, TheDashboardReleasesTheKeysWhenItGoesAway)
{
    // Seven keys: the six for capture and recording in the first test, and E for stop.
    EXPECT_EQ(registrar->registered().size(), 7u);
    root.reset();
    // Destroying the root starts the release of the keys, which may finish later, so the registrar
    // is looked at after the wait.
    ASSERT_TRUE(waitUntil([&] { return !service->isInitialized(); }, 30000));
    EXPECT_TRUE(registrar->registered().empty());
    // A callback kept by the shared service no longer reaches the handler.
    ASSERT_TRUE(service->onAreaScreenshot);
    // The handler is gone by now, but its callback is still set in the service. Calling it and
    // then delivering posted events must do no harm, even if the call puts its work off.
    service->onAreaScreenshot();
    deliverPostedEvents();
}

}  // namespace
}  // namespace kestrum::test
