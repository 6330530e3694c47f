/*
 * Checks the screen overlay windows that MultiWindow opens, from their JSON arguments through
 * messages and hovering to the click that reports a chosen screen. Each test gets a window from
 * open(), which waits for the view's root to be a ScreenOverlayEntry, then drives it with messages
 * through answer() or with Qt events sent straight to the overlay. MultiWindow is one instance
 * shared by the tests, so the fixture closes the windows and drops the main window's handler after
 * each.
 */
#include "core/services/multi_window.h"
#include "core/theme/theme_manager.h"
#include "engine_view.h"
#include "features/recording/windows/screen_overlay_entry.h"
#include "features/recording/windows/screen_overlay_window.h"
#include "support/qt_wait.h"

#include <QApplication>
#include <QEnterEvent>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace kestrum;
using namespace kestrum::app;
using test::runTask;

namespace {

// Messages below make the window active by naming this id, 7. The negative x has to survive both
// the reading of the arguments and the answer to a click.
const ScreenInfo kScreen{7, "Side", 800.0, 600.0, -800.0, 0.0, false};

// A window opened through the facility, with its entry once the engine ran it.
struct OpenWindow {
    int64_t id = 0;
    ScreenOverlayEntry* entry = nullptr;
};

OpenWindow open(const QJsonObject& arguments)
{
    OpenWindow w;
    // Away from the pointer, which would otherwise light the window up.
    w.id = MultiWindow::instance().createWindow(arguments, QRect(3000, 3000, 800, 600));
    auto* view = qobject_cast<EngineView*>(MultiWindow::instance().window(w.id));
    // ASSERT_NE cannot be used in a function that returns a value. On failure the entry stays
    // null, and callers must check it before use.
    EXPECT_NE(view, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return view && qobject_cast<ScreenOverlayEntry*>(view->root()); }));
    w.entry = view ? qobject_cast<ScreenOverlayEntry*>(view->root()) : nullptr;
    return w;
}

QString answer(int64_t id, const QString& method, channel::Value arguments = {})
{
    // Waits for the reply. A failed call gives its description as text, so tests compare successes
    // and failures in the same way.
    const channel::MethodResponse response =
        runTask(MultiWindow::instance().invokeMethod(id, method, std::move(arguments)));
    return response.isSuccess() ? response.value().toString() : response.describe();
}

class OverlayWindows : public ::testing::Test {
protected:
    void TearDown() override
    {
        MultiWindow::instance().closeAll();
        // The hover test's handler refers to a local variable of a test body that has ended by
        // now, so it must not be called again.
        MultiWindow::instance().setMethodHandler(MultiWindow::kMainWindowId, {});
        // Closing may finish later; waiting here lets the next test start with no windows.
        ASSERT_TRUE(test::waitUntil([] { return MultiWindow::instance().windowIds().isEmpty(); }));
    }
};

}  // namespace

TEST_F(OverlayWindows, ArgumentsAreReadFromTheWindowsJsonObject)
{
    // A missing or mistyped screen falls back to a default ScreenInfo, and a missing isActive
    // counts as false; neither keeps the window from opening. Whole numbers are accepted where the
    // fields are doubles.
    const struct {
        const char* name;
        const char* json;
        ScreenInfo screen;
        bool active;
    } cases[] = {
        {"as sent", R"({"screen":{"id":7,"name":"Side","width":800.0,"height":600.0,"x":-800.0,"y":0.0,"isPrimary":false},"isActive":true})",
         kScreen, true},
        {"isActive absent", R"({"screen":{"id":7,"name":"Side","width":800.0,"height":600.0,"x":-800.0,"y":0.0,"isPrimary":false}})",
         kScreen, false},
        {"sizes as integers", R"({"screen":{"id":7,"name":"Side","width":800,"height":600,"x":-800,"y":0,"isPrimary":false}})",
         kScreen, false},
        {"no screen", R"({"isActive":true})", ScreenInfo{}, true},
        {"a screen of the wrong type", R"({"screen":"Side"})", ScreenInfo{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenWindow w = open(QJsonDocument::fromJson(c.json).object());
        ASSERT_NE(w.entry, nullptr);
        EXPECT_EQ(w.entry->screen(), c.screen);
        EXPECT_EQ(w.entry->isActive(), c.active);
        // An active window starts clear and named, an inactive one dimmed and unnamed.
        EXPECT_DOUBLE_EQ(w.entry->overlay()->dimmingOpacity(), c.active ? 0.0 : 0.5);
        EXPECT_EQ(w.entry->overlay()->showsNameLabel(), c.active);
        // The dark theme is expected in each case, whatever the arguments say.
        EXPECT_EQ(w.entry->themeData(), ThemeManager::darkTheme());
        MultiWindow::instance().closeWindow(w.id);
    }
}

TEST_F(OverlayWindows, MessagesChangeTheActiveStateAndGetTheirAnswers)
{
    const OpenWindow w = open(ScreenOverlayEntry::argumentsFor(kScreen, false));
    ASSERT_NE(w.entry, nullptr);
    ScreenOverlayWindow* overlay = w.entry->overlay();
    // The steps share one window, so each starts from the state the previous one left. The unknown
    // method carries id 3 and must leave the window active. An id of 7 matches as a 32-bit or
    // 64-bit integer, while a missing id or the string "7" matches no screen and makes the window
    // inactive.
    const struct {
        const char* method;
        channel::Value arguments;
        const char* answer;
        bool active;
    } steps[] = {
        {"updateActiveState", channel::ValueMap{{"activeScreenId", int64_t(7)}}, "updated", true},
        {"somethingElse", channel::ValueMap{{"activeScreenId", int64_t(3)}}, "unknown method", true},
        {"updateActiveState", channel::ValueMap{{"activeScreenId", int64_t(3)}}, "updated", false},
        {"updateActiveState", channel::ValueMap{{"activeScreenId", int32_t(7)}}, "updated", true},
        {"updateActiveState", channel::ValueMap{}, "updated", false},
        {"updateActiveState", channel::ValueMap{{"activeScreenId", "7"}}, "updated", false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.method);
        EXPECT_EQ(answer(w.id, s.method, s.arguments), s.answer);
        // The entry and its overlay each report the state, and both must have it as soon as the
        // answer is in, before the dimming ends.
        EXPECT_EQ(w.entry->isActive(), s.active);
        EXPECT_EQ(overlay->isActive(), s.active);
        // The dimming moves over 200 ms to its end.
        ASSERT_TRUE(test::waitUntil([&] { return !overlay->isAnimating(); }));
        EXPECT_DOUBLE_EQ(overlay->dimmingOpacity(), s.active ? 0.0 : 0.5);
        EXPECT_EQ(overlay->showsNameLabel(), s.active);
    }
    // A closed window gets no more messages.
    MultiWindow::instance().closeWindow(w.id);
    // Until the window is gone from the lookup, a message could still reach its handler.
    ASSERT_TRUE(test::waitUntil([&] { return MultiWindow::instance().window(w.id) == nullptr; }));
    EXPECT_EQ(answer(w.id, "updateActiveState"), "no handler");
}

TEST_F(OverlayWindows, HoverLightsTheScreenAndAClickSendsItToTheMainWindow)
{
    std::optional<channel::MethodCall> received;
    MultiWindow::instance().setMethodHandler(MultiWindow::kMainWindowId,
                                             [&](const channel::MethodCall& call, channel::MethodResult result) {
                                                 received = call;
                                                 // Completes the call on the overlay's side.
                                                 result.success();
                                             });
    const OpenWindow w = open(ScreenOverlayEntry::argumentsFor(kScreen, false));
    ASSERT_NE(w.entry, nullptr);
    ScreenOverlayWindow* overlay = w.entry->overlay();

    // A made-up event, so the real pointer is not needed. sendEvent returns after the overlay has
    // handled it, which is why the hover state can be checked without waiting.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(overlay, &enter);
    EXPECT_TRUE(overlay->isHovered());
    EXPECT_TRUE(overlay->showsNameLabel() && overlay->showsSelectHint());
    // The window opened inactive, so the opacity has to travel from 0.5 to 0.
    EXPECT_TRUE(overlay->isAnimating());
    ASSERT_TRUE(test::waitUntil([&] { return overlay->dimmingOpacity() == 0.0; }));

    // Made inactive while hovered, it stays clear; leaving dims it.
    EXPECT_EQ(answer(w.id, "updateActiveState", channel::ValueMap{{"activeScreenId", int64_t(1)}}), "updated");
    // Polling for 0.0 would succeed at once, as the opacity is already there. Only after a full
    // animation's time does the unchanged value prove that no dimming began.
    test::letTimePass(ScreenOverlayWindow::kAnimationMs + 50);  // a dimming would have run
    EXPECT_EQ(overlay->dimmingOpacity(), 0.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(overlay, &leave);
    // The hint goes at once, while the opacity takes the animation's time to return to 0.5.
    EXPECT_FALSE(overlay->showsSelectHint());
    ASSERT_TRUE(test::waitUntil([&] { return overlay->dimmingOpacity() == 0.5; }));

    // By now the overlay is inactive and the pointer has left it; a click must select the screen
    // all the same.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(300, 300));
    ASSERT_TRUE(test::waitUntil([&] { return received.has_value(); }));
    EXPECT_EQ(received->method, "screenSelected");
    // Written out by hand instead of taken from kScreen, so a renamed key or a lost field in the
    // message makes the comparison fail.
    const channel::Value expected = channel::ValueMap{
        {"id", int64_t(7)}, {"name", "Side"}, {"width", 800.0}, {"height", 600.0},
        {"x", -800.0},      {"y", 0.0},       {"isPrimary", false}};
    EXPECT_EQ(received->arguments, expected) << received->arguments.debugString().toStdString();
}
