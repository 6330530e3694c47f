/*
 * Runs whole selections through the coordinator, largely on a real X11 desktop with three
 * monitors: a request puts up overlays, synthetic pointer and key input acts on them, and the
 * completion stores the answer for checking. Input is sent only once the overlays are up, and
 * results are polled for, because both arrive through the event loop. The fixture supplies the
 * screens, a coordinator and the callback that records an answer. One test replaces the desktop
 * with a fake platform to reach the cases where no window can be offered.
 */
#include "host/interactive/area_selector_view.h"
#include "host/interactive/display_overlay_view.h"
#include "host/interactive/screen_backdrop.h"
#include "host/interactive/interactive_overlay_window.h"
#include "host/interactive/interactive_overlay_view.h"
#include "host/interactive/interactive_screen_selector.h"
#include "host/interactive/interactive_selection_coordinator.h"
#include "host/plugins/selection_answer.h"
#include "platform/fake/fake_platform.h"
#include "platform/platform_factory.h"
#include "support/qt_wait.h"
#include "support/rig/overlay_probe.h"
#include "support/rig/rig_screens.h"
#include "support/rig/x11_rig.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kestrum;
using namespace kestrum::host;
using channel::Value;
using channel::ValueMap;

namespace {

using test::rig::screenNamed;

QPoint centreOf(const QRect& r)
{
    // Half the size is added rather than calling QRect::center(), which works from the last pixel:
    // for a width of 1920 starting at 0 this gives 960, not 959.
    return r.topLeft() + QPoint(r.width() / 2, r.height() / 2);
}

// GoogleTest builds a new fixture for each test, so each one starts with an idle coordinator of
// its own.
class SelectionOnRig : public ::testing::Test {
protected:
    void SetUp() override { screens = platform::sharedPlatform()->screens().screens(); }

    InteractiveScreenSelector* selector() const
    {
        // Looked up on each call instead of being stored, so a test that makes a second request
        // reads the overlays in force at that moment. The cast gives null when there is no
        // selector of this type, so call it after a request has started.
        return dynamic_cast<InteractiveScreenSelector*>(coordinator.selector());
    }

    // Display and area mode pass 3, one overlay per monitor. The window-mode tests leave the count
    // open.
    static bool waitForOverlays(int count = -1) { return test::waitForOverlays(count); }
    static bool overlaysGone() { return test::waitForOverlaysGone(); }

    // The flag is separate from the value because a cancelled selection also answers, with no
    // value. Looking at the value alone could not tell a cancel from an answer that is still to
    // come.
    struct Answer {
        bool answered = false;
        std::optional<ValueMap> value;
    };
    InteractiveSelectionCoordinator::Completion collect(Answer& a)
    {
        // Holds a reference, so the Answer must live until the request has ended. That is why
        // tests finish with a click or Escape and wait for the answer, even where its content does
        // not matter.
        return [&a](std::optional<InteractiveSelection> v) {
            a.answered = true;
            a.value = selectionAnswerMap(v);
        };
    }

    platform::ScreenList screens;
    InteractiveSelectionCoordinator coordinator;
};

}  // namespace

TEST_F(SelectionOnRig, ClickingTheLeftMonitorPicksItsDisplay)
{
    Answer answer;
    coordinator.startSelection(SelectionMode::display, CaptureMode::recording, collect(answer));
    // A click sent before the overlays are up would land on whatever lies beneath them.
    ASSERT_TRUE(waitForOverlays(3));
    // Ours, above everything, and left out by the window rules.
    for (const auto& w : selector()->overlayWindows()) {
        EXPECT_TRUE(w->windowTitle().contains("Overlay"));
        QByteArray out;
        // Asks the X server itself, since the class name is what other X clients see. Together
        // with "Overlay" in the title it is what the window rules use to recognise these windows.
        test::rig::run("xprop", {"-id", QString::number(w->winId()), "WM_CLASS"}, &out);
        EXPECT_TRUE(out.contains("\"kestrum\", \"kestrum\"")) << out.constData();
    }
    const platform::Screen& left = screenNamed(screens, "Left");
    test::rig::click(centreOf(left.nativeGeometry));
    ASSERT_TRUE(test::waitUntil([&] { return answer.answered; }, test::rig::kTimeoutMs));
    ASSERT_TRUE(answer.value);
    const ValueMap& map = *answer.value;
    EXPECT_EQ(map.value("type"), Value("display"));
    EXPECT_EQ(map.value("displayId"), Value(left.displayId));
    EXPECT_TRUE(map.value("windowId").isNull());
    // The click used native pixels, but the answer must carry the screen's frame, whose y counts
    // upwards from the primary's lower edge.
    EXPECT_EQ(map.value("x"), Value(left.frame.x()));
    EXPECT_EQ(map.value("y"), Value(left.frame.y()));
    EXPECT_EQ(map.value("width"), Value(left.frame.width()));
    EXPECT_EQ(map.value("height"), Value(left.frame.height()));
    // Below and left of the primary.
    if (left.scaleFactor == 1.0)
        EXPECT_EQ(left.frame, QRectF(-2560, 0, 2560, 1440));
    EXPECT_EQ(map.value("name"), Value("Left"));
    EXPECT_EQ(map.value("saveAs"), Value(false));
    // The answer may come before the windows have left the screen, so their removal is waited for
    // separately.
    EXPECT_TRUE(overlaysGone());
    EXPECT_FALSE(coordinator.isSelecting());
}

TEST_F(SelectionOnRig, HoverHighlightsAndAClickPicksTheTopmostWindow)
{
    const platform::Screen& prim = screenNamed(screens, "Prim");
    const QPoint origin = prim.nativeGeometry.topLeft();
    // At scale 1 and relative to the monitor, this window spans 200 to 700 by 200 to 600 and the
    // front one 450 to 750 by 350 to 600. They share 450 to 700 by 350 to 600.
    test::rig::PatternWindow back("Kestrum Back Pattern", test::rig::patternImage({500, 400}, 1), origin + QPoint(200, 200));
    ASSERT_TRUE(back.waitShown());
    test::rig::PatternWindow front("Kestrum Front Pattern", test::rig::patternImage({300, 250}, 2),
                                   origin + QPoint(450, 350));
    // Painted whole where it overlaps the back one: it is in front.
    ASSERT_TRUE(front.waitPainted());

    Answer answer;
    coordinator.startSelection(SelectionMode::window, CaptureMode::screenshot, collect(answer));
    ASSERT_TRUE(waitForOverlays());
    const auto content = platform::sharedPlatform()->content().shareableContent();
    ASSERT_TRUE(content);
    const platform::ShareableWindow* frontWindow = content->window(front.windowId());
    ASSERT_NE(frontWindow, nullptr);
    const QRectF frame = frontWindow->frame;  // top-left global

    // Inside both windows: the front one is listed first and wins.
    const QPoint overlap = screens.topLeftToNative(frame.topLeft() + QPointF(20, 20)).toPoint();
    test::rig::moveTo(overlap);
    ASSERT_TRUE(test::waitUntil([&] {
        // The highlight's border runs along the window's top edge.
        const QPoint border = screens.topLeftToNative(frame.topLeft() + QPointF(10, 1)).toPoint();
        // One pixel is read from the root window, so the test sees what is really on screen. It is
        // polled, as the highlight is painted some time after the pointer moves; a failed grab
        // gives a null image and simply leads to another try.
        const QImage shot = test::rig::grabRoot(QRect(border, QSize(1, 1)));
        return !shot.isNull() && QColor(shot.pixel(0, 0)) == QColor(0, 122, 255);
    }, test::rig::kTimeoutMs)) << "no highlight on the hovered window";
    // Over no window at all, nothing is highlighted; back on it, it is again.
    const auto highlights = [&] {
        int shown = 0;
        for (const auto& w : selector()->overlayWindows()) {
            const auto* view = w ? qobject_cast<InteractiveOverlayView*>(w->contentView()) : nullptr;
            shown += view && view->highlightFrame().has_value();
        }
        return shown;
    };
    // (1500, 900) lies outside both pattern windows, whose far corner is at (750, 600).
    test::rig::moveTo(origin + QPoint(1500, 900));
    EXPECT_TRUE(test::waitUntil([&] { return highlights() == 0; }, test::rig::kTimeoutMs)) << "the highlight stayed off every window";
    // Going back matters for the click as well, which picks what is under the pointer.
    test::rig::moveTo(overlap);
    EXPECT_TRUE(test::waitUntil([&] { return highlights() > 0; }, test::rig::kTimeoutMs));
    test::rig::click(overlap);
    ASSERT_TRUE(test::waitUntil([&] { return answer.answered; }, test::rig::kTimeoutMs));
    ASSERT_TRUE(answer.value);
    const ValueMap& map = *answer.value;
    EXPECT_EQ(map.value("type"), Value("window"));
    EXPECT_EQ(map.value("windowId"), Value(front.windowId()));
    EXPECT_TRUE(map.value("displayId").isNull());
    EXPECT_EQ(map.value("name"), Value(frontWindow->owner->name + " - Kestrum Front Pattern"));
    // The listing counts y downwards and the answer counts it upwards, so the frame is converted
    // before comparing. Width and height are the same in both.
    const QRectF expected = screens.toBottomLeft(frame);
    EXPECT_EQ(map.value("x"), Value(expected.x()));
    EXPECT_EQ(map.value("y"), Value(expected.y()));
    EXPECT_EQ(map.value("width"), Value(frame.width()));
    EXPECT_EQ(map.value("height"), Value(frame.height()));
    EXPECT_TRUE(overlaysGone());
}

namespace {

// Messages at info level and above, while it lives.
class InfoLog {
public:
    InfoLog() : previous_(qInstallMessageHandler(&InfoLog::handle)) { current() = this; }
    ~InfoLog()
    {
        // The old handler is put back before the pointer is cleared, so messages stop coming here
        // while the object is still known.
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QStringList lines;

private:
    static InfoLog*& current()
    {
        static InfoLog* log = nullptr;
        return log;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // Tested by inequality because the Qt enum is not ordered by severity: QtInfoMsg has a
        // higher value than QtFatalMsg.
        if (InfoLog* log = current(); log && type != QtDebugMsg)
            log->lines << message;
        // Passed on, debug messages included, so the usual output does not vanish while the log is
        // recording.
        if (InfoLog* log = current(); log && log->previous_)
            log->previous_(type, context, message);
    }
    QtMessageHandler previous_;
};

}  // namespace

TEST_F(SelectionOnRig, WindowTitlesStayOutOfTheLog)
{
    const platform::Screen& prim = screenNamed(screens, "Prim");
    test::rig::PatternWindow secret("Kestrum Private Notes", test::rig::patternImage({300, 200}, 5),
                                    prim.nativeGeometry.topLeft() + QPoint(100, 100));
    ASSERT_TRUE(secret.waitShown());

    // Created after the window is shown, so the lines come from the selection and not from setting
    // up the test.
    InfoLog log;
    Answer answer;
    coordinator.startSelection(SelectionMode::window, CaptureMode::screenshot, collect(answer));
    ASSERT_TRUE(waitForOverlays());
    test::rig::key("Escape");
    ASSERT_TRUE(test::waitUntil([&] { return answer.answered; }, test::rig::kTimeoutMs));
    const QString all = log.lines.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains("Private Notes")) << all.toStdString();
    // Shows that the log did record this selection; an empty log would satisfy the check above
    // without proving anything.
    EXPECT_TRUE(all.contains(QRegularExpression("Created \\d+ window overlays"))) << all.toStdString();
}

TEST_F(SelectionOnRig, EscapeAnswersNothingInEveryMode)
{
    for (SelectionMode mode : {SelectionMode::display, SelectionMode::area}) {
        // Declared inside the loop so that each mode starts unanswered.
        Answer answer;
        coordinator.startSelection(mode, CaptureMode::screenshot, collect(answer));
        ASSERT_TRUE(waitForOverlays(3));
        // The pointer is on another monitor than the overlay that holds the keyboard.
        test::rig::moveTo(centreOf(screenNamed(screens, "Top").nativeGeometry));
        test::rig::key("Escape");
        ASSERT_TRUE(test::waitUntil([&] { return answer.answered; }, test::rig::kTimeoutMs)) << selectionModeName(mode).toStdString();
        EXPECT_FALSE(answer.value);
        // Needed before the next round as well, whose wait for three overlays could otherwise
        // count the old ones.
        EXPECT_TRUE(overlaysGone());
        EXPECT_FALSE(coordinator.isSelecting());
    }
}

TEST_F(SelectionOnRig, ASecondRequestSupersedesTheFirst)
{
    Answer display, area;
    coordinator.startSelection(SelectionMode::display, CaptureMode::recording, collect(display));
    ASSERT_TRUE(waitForOverlays(3));
    coordinator.startSelection(SelectionMode::area, CaptureMode::recording, collect(area));
    // Checked without waiting: the first request must have been answered, with no value, by the
    // time the second startSelection returns.
    EXPECT_TRUE(display.answered);
    EXPECT_FALSE(display.value);
    // Three again and not six: the second set replaces the first.
    ASSERT_TRUE(waitForOverlays(3));
    EXPECT_TRUE(qobject_cast<AreaSelectorView*>(selector()->overlayWindows().first()->contentView()));
    EXPECT_TRUE(test::rig::visibleWindows("Display Selection Overlay").isEmpty());
    test::rig::key("Escape");
    ASSERT_TRUE(test::waitUntil([&] { return area.answered; }, test::rig::kTimeoutMs));
    EXPECT_FALSE(area.value);
}

TEST(SelectionWithoutWindows, AWindowPickWithNothingToOfferEndsAtOnce)
{
    auto fake = std::make_shared<platform::fake::FakePlatform>();
    // Only screens are given to the fake, no windows, so even a listing that works has nothing to
    // offer.
    fake->setScreens({platform::makeScreen(1, "Main", {0, 0, 800, 600}, 1.0, true)});
    fake->setDisplaysFromScreens();
    const struct {
        const char* what;
        QString contentError;
    } cases[] = {{"no windows", {}}, {"listing fails", "The X server went away"}};
    for (const auto& c : cases) {
        fake->setContentError(c.contentError);
        auto environment = std::make_shared<SelectionEnvironment>(fake, false);
        // The factory holds its own share of the environment, which keeps it alive for any
        // selector the coordinator creates.
        InteractiveSelectionCoordinator coordinator(
            [environment] { return std::make_shared<InteractiveScreenSelector>(environment); });
        bool answered = false;
        std::optional<ValueMap> value;
        coordinator.startSelection(SelectionMode::window, CaptureMode::recording,
                                   [&](std::optional<InteractiveSelection> v) {
                                       answered = true;
                                       value = selectionAnswerMap(v);
                                   });
        // With nothing to pick, no user input is sent; the request has to end by itself, or this
        // wait runs out.
        ASSERT_TRUE(test::waitUntil([&] { return answered; }, test::rig::kTimeoutMs)) << c.what;
        EXPECT_FALSE(value);
        EXPECT_FALSE(coordinator.isSelecting());
    }
}

TEST_F(SelectionOnRig, TheDisplayHighlightFollowsThePointer)
{
    Answer answer;
    coordinator.startSelection(SelectionMode::display, CaptureMode::recording, collect(answer));
    ASSERT_TRUE(waitForOverlays(3));
    // Collects the names of all monitors with a visible highlight. Comparing with a list of one
    // name also fails when the previous monitor stays lit.
    auto highlighted = [&] {
        QStringList names;
        for (const auto& w : selector()->overlayWindows()) {
            auto* view = qobject_cast<DisplayOverlayView*>(w->contentView());
            if (view && view->highlightView() && view->highlightView()->isVisible())
                names << view->associatedScreen()->name;
        }
        return names;
    };
    for (const char* name : {"Left", "Top", "Prim"}) {
        test::rig::moveTo(centreOf(screenNamed(screens, name).nativeGeometry));
        EXPECT_TRUE(test::waitUntil([&] { return highlighted() == QStringList{name}; }, test::rig::kTimeoutMs))
            << name << ": " << highlighted().join(',').toStdString();
    }
    // Ends the request while the Answer still exists, since the callback refers to it.
    test::rig::key("Escape");
    ASSERT_TRUE(test::waitUntil([&] { return answer.answered; }, test::rig::kTimeoutMs));
}

TEST_F(SelectionOnRig, WithACompositingManagerOverlaysAreTranslucent)
{
    // The answer the X server would give with a compositing manager running.
    auto environment = std::make_shared<SelectionEnvironment>(platform::sharedPlatform(), true);
    // A coordinator of its own is needed to pass in the environment that reports compositing, so
    // the fixture's coordinator and its selector() are not used here.
    InteractiveSelectionCoordinator composited(
        [environment] { return std::make_shared<InteractiveScreenSelector>(environment); });
    for (CaptureMode mode : {CaptureMode::recording, CaptureMode::screenshot}) {
        Answer answer;
        composited.startSelection(SelectionMode::area, mode, collect(answer));
        auto* s = dynamic_cast<InteractiveScreenSelector*>(composited.selector());
        // The size is compared first, which keeps last() from being called on an empty list. The
        // keyboard is waited for too, because the Escape below would otherwise reach no overlay.
        ASSERT_TRUE(test::waitUntil([&] { return s->overlayWindows().size() == 3 && s->overlayWindows().last()->hasKeyboard(); }, test::rig::kTimeoutMs));
        for (const auto& w : s->overlayWindows()) {
            EXPECT_TRUE(w->isTranslucent());
            EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));
        }
        // Screenshots are still cut from pictures taken before the overlays appeared.
        EXPECT_EQ(s->backdrop() != nullptr, mode == CaptureMode::screenshot);
        test::rig::key("Escape");
        ASSERT_TRUE(test::waitUntil([&] { return answer.answered; }, test::rig::kTimeoutMs));
    }
}
