/*
 * Drives HotkeyService through initialize, presses and dispose against a fake registrar that takes
 * the place of real key grabs. The tests that need a service share the registrar with it, so they
 * can press a combination on one side and see the result on the other: the service logs the press
 * and runs a callback, which adds its name to Counts. Undo and redo take another path, as Qt key
 * events sent to a real window, and must not show up in the registrar. After dispose, neither path
 * may run a callback.
 */
#include "support/log_capture.h"
#include "core/services/hotkey_service.h"
#include "platform/hotkeys/fake_hotkey_registrar.h"
#include "support/qt_wait.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestrum::test {
namespace {

using app::HotkeyService;
using platform::FakeHotkeyRegistrar;
using platform::KeyCombination;

constexpr Qt::KeyboardModifiers kSuperShift = Qt::MetaModifier | Qt::ShiftModifier;

// Holds the names of the callbacks in the order they ran, so one comparison shows which ran, how
// often and in what order.
struct Counts {
    QStringList fired;
};

// The callbacks keep a reference to counts, so it has to stay alive as long as a press can reach
// the service.
void countEvery(HotkeyService& service, Counts& counts)
{
    // The inner lambda copies the name pointer, because the parameter is gone once count returns;
    // the pointer itself leads to a string literal, which lives as long as the program.
    const auto count = [&counts](const char* name) { return [&counts, name] { counts.fired << name; }; };
    service.onAreaScreenshot = count("area");
    service.onFullscreenScreenshot = count("fullscreen");
    service.onWindowScreenshot = count("window");
    service.onWindowRecording = count("windowRecording");
    service.onAreaRecording = count("areaRecording");
    service.onFullscreenRecording = count("fullscreenRecording");
    service.onStopRecording = count("stop");
    service.onUndoHotkey = count("undo");
    service.onRedoHotkey = count("redo");
}

TEST(HotkeyService, RegistersTheSystemCombinationsInOrderAndRunsEachCallbackWithItsLogLine)
{
    auto registrar = std::make_shared<FakeHotkeyRegistrar>();
    HotkeyService service(registrar);
    Counts counts;
    countEvery(service, counts);
    LogCapture log;
    runTask(service.initialize());

    EXPECT_TRUE(service.isInitialized());
    // initialize clears the registrar once, before it registers: the seven combinations are still
    // there afterwards. The count also serves further down to show that a second initialize does
    // no work.
    EXPECT_EQ(registrar->unregisterAllCount(), 1);
    QStringList shown;
    for (const auto& [id, combination] : registrar->registered()) {
        shown << combination.toString();
        // The ids are random UUIDs and differ from run to run, so the tests find a hotkey by its
        // combination and not by its id.
        EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random) << id.toStdString();
    }
    EXPECT_EQ(shown, QStringList({"Super+Shift+S", "Super+Shift+1", "Super+Shift+2", "Super+Shift+R",
                                  "Super+Shift+A", "Super+Shift+F", "Super+Shift+E"}));
    EXPECT_TRUE(log.contains("HotkeyService: All hotkeys registered successfully"));

    const struct {
        Qt::Key key;
        const char* callback;
        const char* logLine;
    } cases[] = {
        {Qt::Key_S, "area", "HotkeyService: Area screenshot triggered"},
        {Qt::Key_1, "fullscreen", "HotkeyService: Fullscreen screenshot triggered"},
        {Qt::Key_2, "window", "HotkeyService: Window screenshot triggered"},
        {Qt::Key_R, "windowRecording", "HotkeyService: Window recording triggered"},
        {Qt::Key_A, "areaRecording", "HotkeyService: Area recording triggered"},
        {Qt::Key_F, "fullscreenRecording", "HotkeyService: Fullscreen recording triggered"},
        {Qt::Key_E, "stop", "HotkeyService: Stop recording triggered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callback);
        // Emptied for each key, so the comparison below also fails if a press runs a second
        // callback or runs one twice.
        counts.fired.clear();
        ASSERT_TRUE(registrar->press({c.key, kSuperShift}));
        EXPECT_EQ(counts.fired, QStringList({c.callback}));
        EXPECT_EQ(log.lines().last(), c.logLine);
    }

    // A press without a callback is logged and does nothing else.
    service.onAreaScreenshot = nullptr;
    counts.fired.clear();
    registrar->press({Qt::Key_S, kSuperShift});
    EXPECT_TRUE(counts.fired.isEmpty());
    // The line before this press was the one for Stop recording, so finding the area line last
    // proves that this press was logged anew.
    EXPECT_EQ(log.lines().last(), "HotkeyService: Area screenshot triggered");

    // A second initialize registers nothing.
    runTask(service.initialize());
    // Still 1: a repeated start must not clear and register again, which would drop working keys
    // for a moment.
    EXPECT_EQ(registrar->unregisterAllCount(), 1);
    EXPECT_EQ(registrar->registered().size(), 7u);

    runTask(service.dispose());
    EXPECT_FALSE(service.isInitialized());
    EXPECT_TRUE(registrar->registered().empty());
    EXPECT_TRUE(log.contains("HotkeyService: All hotkeys unregistered"));
    counts.fired.clear();
    EXPECT_FALSE(registrar->press({Qt::Key_1, kSuperShift}));
    EXPECT_TRUE(counts.fired.isEmpty());
}

TEST(HotkeyService, ACombinationHeldByAnotherProgramCostsThatOneAlone)
{
    auto registrar = std::make_shared<FakeHotkeyRegistrar>();
    // Set before initialize, so that the registration of this one combination fails while the
    // other six succeed.
    registrar->holdElsewhere({Qt::Key_R, kSuperShift});
    HotkeyService service(registrar);
    Counts counts;
    countEvery(service, counts);
    LogCapture log;
    runTask(service.initialize());

    EXPECT_TRUE(log.contains("HotkeyService: Error initializing hotkeys: Super+Shift+R is already taken by another program"));
    EXPECT_FALSE(log.contains("HotkeyService: All hotkeys registered successfully"));
    EXPECT_EQ(registrar->registered().size(), 6u);
    // Super+Shift+S is registered before the refused combination, A and E after it, so these
    // presses show that the service goes on with the rest after a failure.
    for (Qt::Key key : {Qt::Key_S, Qt::Key_A, Qt::Key_E})
        EXPECT_TRUE(registrar->press({key, kSuperShift}));
    EXPECT_EQ(counts.fired, QStringList({"area", "areaRecording", "stop"}));

    // What did register is released again.
    runTask(service.dispose());
    EXPECT_TRUE(registrar->registered().empty());
}

TEST(HotkeyService, UndoAndRedoAreKeysOfTheActiveWindowThatLeaveTextFieldsAlone)
{
    auto registrar = std::make_shared<FakeHotkeyRegistrar>();
    HotkeyService service(registrar);
    Counts counts;
    countEvery(service, counts);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* plain = new QWidget(&window);
    plain->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(field);
    layout->addWidget(plain);
    window.show();
    window.activateWindow();
    // Undo and redo work in the active window only, so without activation the checks below would
    // say nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Not registered yet: the keys do nothing.
    plain->setFocus();
    // The outcome depends on which widget has the focus, so the test waits for the focus to arrive
    // before it sends a key.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == plain; }, 30000));
    QTest::keyClick(plain, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(counts.fired.isEmpty());

    runTask(service.initialize());
    QTest::keyClick(plain, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(plain, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(plain, Qt::Key_Y, Qt::ControlModifier);
    // Three key presses leave two entries: one undo, and a single redo between the last two
    // presses. A service that took both of those as redo would leave three.
    EXPECT_EQ(counts.fired, QStringList({"undo", "redo"}));
    // The in-app keys never become system-wide grabs.
    EXPECT_EQ(registrar->registered().size(), 7u);

    // A text field keeps Ctrl+Z for its own undo.
    counts.fired.clear();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }, 30000));
    QTest::keyClicks(field, "abc");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(counts.fired.isEmpty());
    // The field's own undo must have taken back typed text. How much one undo removes is up to
    // QLineEdit, so the check only asks that the text has changed.
    EXPECT_NE(field->text(), "abc");

    runTask(service.dispose());
    plain->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == plain; }, 30000));
    QTest::keyClick(plain, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(counts.fired.isEmpty());
}

// The stored form is lower case and says cmd, which is shown as Super here; ctrl and alt keep
// their names, and an empty text stays empty.
TEST(HotkeyService, DisplayStringsUseThisPlatformsKeyNames)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"cmd+shift+s", "Super+Shift+S"}, {"cmd+shift+1", "Super+Shift+1"}, {"cmd+shift+e", "Super+Shift+E"},
        {"ctrl+alt+z", "Ctrl+Alt+Z"},     {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HotkeyService::getHotkeyDisplayString(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace kestrum::test
