/*
 * Tests the parts of an interactive selection one by one, without real overlays: the coordinator
 * that hands out answers, the loader that turns shareable content into entries, the handler that
 * maps a point to a window or display, and the tool bar button. The coordinator gets fake
 * selectors through its factory, so a test decides when a selection finishes and reads from a
 * shared log how many were started or forced to clean up. Picks are delivered through the event
 * loop while superseded requests are answered at once, so some checks follow a call directly and
 * others wait.
 */
#include "host/interactive/content_loader.h"
#include "host/interactive/interactive_selection_coordinator.h"
#include "host/interactive/selection_event_handler.h"
#include "host/interactive/toolbar_button.h"
#include "host/plugins/selection_answer.h"
#include "support/qt_wait.h"

#include <QElapsedTimer>
#include <QEnterEvent>
#include <QTest>
#include <QVariant>

#include <gtest/gtest.h>

#include <vector>

using namespace kestrum;
using namespace kestrum::host;
using channel::Value;
using channel::ValueMap;

namespace {

// A selection the test finishes by hand.
class FakeSession : public SelectionSession {
public:
    // Kept outside the session, so the counts survive the sessions the coordinator releases.
    struct Log {
        int started = 0;
        int forced = 0;
        std::vector<SelectionMode> modes;
        std::vector<QElapsedTimer> startTimes;
    };
    explicit FakeSession(Log& log) : log_(log) {}
    void startInteractiveSelection(SelectionMode mode, CaptureMode, Completion completion) override
    {
        ++log_.started;
        log_.modes.push_back(mode);
        completion_ = std::move(completion);
    }
    // Drops the completion without calling it: the coordinator answers a superseded request
    // itself, and a call from here would make a second answer.
    void forceCleanup() override
    {
        ++log_.forced;
        completion_ = {};
    }
    std::shared_ptr<ScreenBackdrop> backdrop() const override { return nullptr; }

    void finish(std::optional<InteractiveSelection> s)
    {
        // The member is emptied before the callback runs, so a second finish(), or one after
        // forceCleanup(), does nothing.
        if (auto c = std::exchange(completion_, {}))
            c(std::move(s));
    }

private:
    Log& log_;
    Completion completion_;
};

// Declared after the answers it calls back (the coordinator answers whoever
// still waits when it goes away), so that it goes away first.
struct Harness {
    // Declared ahead of the coordinator, which is then destroyed first, while the log its
    // selectors write to and the list its factory fills still exist.
    FakeSession::Log log;
    // Weak, so that session(i) turns null when the coordinator lets a selector go; a strong
    // pointer here would keep it alive.
    std::vector<std::weak_ptr<FakeSession>> sessions;
    // The factory captures this, so a Harness must stay where it was built.
    InteractiveSelectionCoordinator coordinator{[this] {
        auto s = std::make_shared<FakeSession>(log);
        sessions.push_back(s);
        return s;
    }};
    std::shared_ptr<FakeSession> session(size_t i) { return sessions.at(i).lock(); }
};

// Collects rather than overwrites, so a second answer to the same request shows as a size of 2.
// The completion points at this object, which must outlive the coordinator.
struct Answers {
    std::vector<std::optional<InteractiveSelection>> values;
    InteractiveSelectionCoordinator::Completion completion()
    {
        return [this](std::optional<InteractiveSelection> v) { values.push_back(std::move(v)); };
    }
};

InteractiveSelection windowPick()
{
    return {"window", 9u, std::nullopt, {10, 20, 300, 200}, "Editor - notes", false};
}

}  // namespace

TEST(SelectionCoordinator, DeliversThePickOnceAndReleasesTheSelector)
{
    Answers a;
    Harness h;
    h.coordinator.startSelection(SelectionMode::window, CaptureMode::recording, a.completion());
    ASSERT_EQ(h.log.started, 1);
    EXPECT_TRUE(h.coordinator.isSelecting());
    // The temporary shared pointer keeps the selector alive until finish() returns.
    h.session(0)->finish(windowPick());
    // Never inside the selector's own call.
    EXPECT_TRUE(a.values.empty());
    ASSERT_TRUE(test::waitUntil([&] { return a.values.size() == 1; }));
    EXPECT_EQ(*a.values[0], windowPick());
    EXPECT_FALSE(h.coordinator.isSelecting());
    EXPECT_EQ(h.session(0), nullptr);
}

TEST(SelectionCoordinator, CancelAnswersNothing)
{
    Answers a;
    Harness h;
    h.coordinator.startSelection(SelectionMode::display, CaptureMode::screenshot, a.completion());
    h.session(0)->finish(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return a.values.size() == 1; }));
    EXPECT_EQ(a.values[0], std::nullopt);
    EXPECT_FALSE(h.coordinator.isSelecting());
}

// Window and display selections start at once after the old one is cleaned up; an area selection
// waits kAreaRestartDelayMs first. In all three cases the first request gets one empty answer and
// the second gets the pick.
TEST(SelectionCoordinator, ASecondRequestSupersedesTheFirst)
{
    const struct {
        SelectionMode second;
        bool delayed;
    } cases[] = {{SelectionMode::window, false}, {SelectionMode::display, false}, {SelectionMode::area, true}};
    for (const auto& c : cases) {
        Answers first, second;
        Harness h;
        h.coordinator.startSelection(SelectionMode::window, CaptureMode::screenshot, first.completion());
        QElapsedTimer clock;
        clock.start();
        h.coordinator.startSelection(c.second, CaptureMode::screenshot, second.completion());
        // The superseded request hears at once that nothing was picked.
        ASSERT_EQ(first.values.size(), 1u);
        EXPECT_EQ(first.values[0], std::nullopt);
        EXPECT_EQ(h.log.forced, 1);
        EXPECT_EQ(h.session(0), nullptr);
        if (c.delayed) {
            EXPECT_EQ(h.log.started, 1);
            ASSERT_TRUE(test::waitUntil([&] { return h.log.started == 2; }));
            // The clock was started before the request, so it should not read less than the delay;
            // the 5 ms allow for a timer that fires slightly early.
            EXPECT_GE(clock.elapsed(), InteractiveSelectionCoordinator::kAreaRestartDelayMs - 5);
        } else {
            EXPECT_EQ(h.log.started, 2);
        }
        h.session(1)->finish(windowPick());
        ASSERT_TRUE(test::waitUntil([&] { return second.values.size() == 1; }));
        test::letTimePass(20);  // a second answer to the first would come by now
        EXPECT_EQ(first.values.size(), 1u);
        EXPECT_EQ(*second.values[0], windowPick());
    }
}

// While it waits, an area request has no selector yet: the second one made belongs to the display
// request, which is why session(1) answers c.
TEST(SelectionCoordinator, ARequestDuringTheAreaDelayReplacesTheWaitingOne)
{
    Answers a, b, c;
    Harness h;
    h.coordinator.startSelection(SelectionMode::window, CaptureMode::screenshot, a.completion());
    h.coordinator.startSelection(SelectionMode::area, CaptureMode::screenshot, b.completion());
    h.coordinator.startSelection(SelectionMode::display, CaptureMode::screenshot, c.completion());
    ASSERT_EQ(b.values.size(), 1u);
    EXPECT_EQ(b.values[0], std::nullopt);
    EXPECT_EQ(h.log.started, 2);
    // Long enough that the waiting start would have fired had it not been dropped.
    test::letTimePass(3 * InteractiveSelectionCoordinator::kAreaRestartDelayMs);
    // The waiting area selection never starts.
    EXPECT_EQ(h.log.started, 2);
    EXPECT_EQ(h.log.modes.back(), SelectionMode::display);
    h.session(1)->finish(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return c.values.size() == 1; }));
}

// The pick is queued, not yet delivered, when finish() returns. A request arriving in between must
// neither turn that pick into an empty answer nor have its own selection ended by the late
// delivery.
TEST(SelectionCoordinator, APickAlreadyMadeIsNotLostToANewRequest)
{
    Answers a, b;
    Harness h;
    h.coordinator.startSelection(SelectionMode::window, CaptureMode::screenshot, a.completion());
    h.session(0)->finish(windowPick());
    // The result is on its way when the next request comes in.
    h.coordinator.startSelection(SelectionMode::display, CaptureMode::screenshot, b.completion());
    ASSERT_TRUE(test::waitUntil([&] { return a.values.size() == 1; }));
    EXPECT_EQ(*a.values[0], windowPick());
    test::letTimePass(20);  // a late cancel of the new selection would come by now
    // The new selection keeps running.
    EXPECT_TRUE(h.coordinator.isSelecting());
    EXPECT_NE(h.session(1), nullptr);
    EXPECT_TRUE(b.values.empty());
}

// The answer comes while the coordinator is destroyed: nothing runs the event loop between the
// closing brace and the check.
TEST(SelectionCoordinator, GoingAwayAnswersWhoeverWaits)
{
    Answers a;
    {
        Harness h;
        h.coordinator.startSelection(SelectionMode::area, CaptureMode::recording, a.completion());
    }
    ASSERT_EQ(a.values.size(), 1u);
    EXPECT_EQ(a.values[0], std::nullopt);
}

namespace {

// Derives the bottom-up frame from the top-left one, H being the height that flips y. With H =
// 900, a display at y -1024 and 1024 tall gets 900 + 1024 - 1024 = 900, just above the primary.
SelectionScreen screenAt(uint32_t id, QString name, QRectF topLeft, double H, bool primary = false)
{
    SelectionScreen s;
    s.displayNumber = id;
    s.name = std::move(name);
    s.topLeftFrame = topLeft;
    s.frame = QRectF(topLeft.x(), H - topLeft.y() - topLeft.height(), topLeft.width(), topLeft.height());
    s.primary = primary;
    return s;
}

// Without an owner the identifier is dropped as well, since it is stored in the owning
// application.
platform::ShareableWindow window(uint32_t id, QString title, std::optional<QString> owner, QRectF frame,
                                 platform::WindowType type = platform::WindowType::Normal,
                                 QString identifier = QStringLiteral("editor"))
{
    platform::ShareableWindow w;
    w.windowId = id;
    w.title = std::move(title);
    if (owner)
        w.owner = platform::OwningApplication{*owner, identifier, 0};
    w.frame = frame;
    w.onScreen = true;
    w.type = type;
    return w;
}

}  // namespace

TEST(ContentLoader, BuildsFilteredEntriesAndFallsBackToAll)
{
    // A 1440 x 900 primary with a display above it.
    const SelectionScreens screens{screenAt(1, "Main", {0, 0, 1440, 900}, 900, true),
                                   screenAt(2, "Above", {0, -1024, 1280, 1024}, 900)};
    platform::ShareableContent content;
    content.windows = {
        window(11, "Notes", QStringLiteral("Editor"), {100, 100, 400, 300}),
        window(12, "", QStringLiteral("Terminal"), {200, -500, 500, 300}),
        window(13, "Orphan", std::nullopt, {0, 0, 500, 500}),
        window(14, "Panel", QStringLiteral("Bar"), {0, 0, 1440, 30}, platform::WindowType::Dock),
    };
    content.displays = {{1, 1440, 900, {0, 0, 1440, 900}}, {7, 800, 600, {}}};
    const auto built = ContentLoader::buildContent(content, screens);
    // Windows 11 and 12 pass; 13 has no owner and 14 is a dock.
    ASSERT_EQ(built.windows.size(), 2);
    EXPECT_EQ(built.windows[0].value("windowId"), Value(uint32_t(11)));
    EXPECT_EQ(built.windows[1].value("title"), Value("Untitled Window"));
    EXPECT_EQ(built.windows[1].value("bundleIdentifier"), Value("editor"));
    EXPECT_EQ(built.windows[1].value("y"), Value(-500.0));

    ASSERT_EQ(built.displays.size(), 2);
    EXPECT_EQ(built.displays[0],
              (ValueMap{{"displayId", Value(uint32_t(1))}, {"name", "Main"}, {"x", 0.0}, {"y", 0.0},
                        {"width", 1440.0}, {"height", 900.0}, {"scaleFactor", 1.0}}));
    // Display 7 matches no screen, so its name is made from its id. Its size comes from its empty
    // frame, not from the 800 x 600 it reports.
    EXPECT_EQ(built.displays[1],
              (ValueMap{{"displayId", Value(uint32_t(7))}, {"name", "Display 7"}, {"x", 0.0}, {"y", 0.0},
                        {"width", 0.0}, {"height", 0.0}, {"scaleFactor", 1.0}}));

    platform::ShareableContent rejected;
    rejected.windows = {window(21, "Panel", QStringLiteral("Bar"), {0, 0, 1440, 30}, platform::WindowType::Dock),
                        window(22, "x", QStringLiteral("Tiny"), {0, 0, 20, 20}),
                        window(23, "Orphan", std::nullopt, {0, 0, 500, 500})};
    const auto all = ContentLoader::buildContent(rejected, screens);
    // Neither the dock nor the 20 x 20 window passes the filter, so the list falls back to the
    // unfiltered one; even then the window without an owner stays out.
    ASSERT_EQ(all.windows.size(), 2);
    EXPECT_EQ(all.windows[0].value("windowId"), Value(uint32_t(21)));
    EXPECT_EQ(all.windows[1].value("windowId"), Value(uint32_t(22)));
}

// Pointers arrive bottom-up while window entries are top-down, so a hit test has to flip y: Front
// spans 100 to 400 from the top, which is 500 to 800 with H = 900.
TEST(SelectionEventHandler, HitsGoToTheFirstListedWindowAndToScreens)
{
    const double H = 900;
    const SelectionScreens screens{screenAt(1, "Main", {0, 0, 1440, 900}, H, true),
                                   screenAt(2, "Above", {0, -1024, 1280, 1024}, H),
                                   screenAt(0, "Right", {1440, 0, 1920, 1080}, H)};
    auto entry = [](uint32_t id, QRectF r, const char* title = nullptr, const char* owner = nullptr) {
        ValueMap e{{"windowId", Value(id)}, {"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}};
        if (title)
            e.insert("title", title);
        if (owner)
            e.insert("ownerName", owner);
        return e;
    };
    // List order decides: where Front and Back overlap, the one listed first wins. The last entry
    // has neither title nor owner, which brings out the fallback names.
    const QList<ValueMap> windows{
        entry(1, {0, 0, 0, 100}, "Empty", "App"),
        entry(2, {100, 100, 400, 300}, "Front", "Editor"),
        entry(3, {50, 50, 800, 600}, "Back", "Browser"),
        entry(4, {200, -500, 400, 300}),
    };
    SelectionEventHandler handler(nullptr, windows, SelectionMode::window, CaptureMode::recording, screens);
    // Edges are half open in flipped space, 500 <= y < 800 for Front. The point (100, 100) flips
    // to 800 and falls through to Back, while (100, 400) flips to 500 and still hits Front.
    // Likewise x = 100 + 400 is already outside.
    const struct {
        QPointF topLeft;  // where the pointer is, top-left global
        std::optional<uint32_t> id;
        QString name;
        QRectF frame;
    } cases[] = {
        {{150, 150}, 2u, "Editor - Front", {100, H - 400, 400, 300}},
        {{60, 60}, 3u, "Browser - Back", {50, H - 650, 800, 600}},
        {{100, 100}, 3u, "Browser - Back", {50, H - 650, 800, 600}},   // the top edge is outside
        {{100, 400}, 2u, "Editor - Front", {100, H - 400, 400, 300}},  // the bottom edge is inside
        {{500, 150}, 3u, "Browser - Back", {50, H - 650, 800, 600}},   // right edge is outside
        {{300, -300}, 4u, "Unknown App - Untitled", {200, H + 200, 400, 300}},
        {{1000, 800}, std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        const QPointF global(c.topLeft.x(), H - c.topLeft.y());
        const auto s = handler.selectWindowAt(global);
        ASSERT_EQ(s.has_value(), c.id.has_value()) << c.topLeft.x() << "," << c.topLeft.y();
        if (!s)
            continue;
        EXPECT_EQ(s->type, "window");
        EXPECT_EQ(s->windowId, c.id);
        EXPECT_EQ(s->displayId, std::nullopt);
        EXPECT_EQ(s->name, c.name);
        EXPECT_EQ(s->frame, c.frame);
        EXPECT_FALSE(s->saveAs);
    }

    const auto right = handler.selectDisplayAt(QPointF(1500, 10));
    ASSERT_TRUE(right);
    // 900 - 0 - 1080 = -180: a screen taller than the primary reaches below it.
    EXPECT_EQ(right->frame, QRectF(1440, -180, 1920, 1080));
    EXPECT_EQ(right->displayId, 0u);  // the screen reports no number
    EXPECT_EQ(right->name, "Right");
    const auto above = handler.selectDisplayAt(QPointF(10, H + 10));
    ASSERT_TRUE(above);
    EXPECT_EQ(above->displayId, 2u);
    EXPECT_EQ(above->frame, QRectF(0, 900, 1280, 1024));
    EXPECT_FALSE(handler.selectDisplayAt(QPointF(-10, 10)));

    // Sizes in the name are cut, not rounded: 640.7 reads 640.
    const auto area = handler.handleAreaSelected({100, 50, 640.7, 480.2}, screens[0], true);
    EXPECT_EQ(selectionAnswer(area).toMap().value("name"), Value(QString::fromUtf8("Selected Area (640×480)")));
    EXPECT_EQ(area.displayId, 1u);
    EXPECT_EQ(area.windowId, std::nullopt);
    EXPECT_TRUE(area.saveAs);
}

// Enter and leave events are sent straight to the button, so no real pointer is needed. The hover
// look changes over time and is compared with its target, whereas the pressed state applies at
// once and leaves hovering in place.
TEST(ToolbarButton, LooksFollowThePointerOverAFifthOfASecond)
{
    using Style = ToolbarButton::ButtonStyle;
    QWidget bar;
    bar.resize(200, 60);
    auto* button = new ToolbarButton(0xe86c, "Confirm", Style::normal, &bar);
    button->setGeometry(12, 12, 36, 36);
    bar.show();
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    EXPECT_EQ(button->toolTip(), "Confirm");
    EXPECT_EQ(button->currentAppearance(), ToolbarButton::appearanceFor(Style::normal, false, false));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->isHovering());
    // On its way, then there.
    EXPECT_NE(button->currentAppearance(), button->targetAppearance());
    ASSERT_TRUE(test::waitUntil([&] { return button->currentAppearance() == button->targetAppearance(); }, 1000));
    EXPECT_EQ(button->currentAppearance(), ToolbarButton::appearanceFor(Style::normal, true, false));

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(18, 18));
    EXPECT_TRUE(button->isPressedLook());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(18, 18));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->isPressedLook());
    EXPECT_TRUE(button->isHovering());

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    // Leaving fades back to exactly the resting look, so nothing of the hover or the click
    // remains.
    ASSERT_TRUE(test::waitUntil([&] { return button->currentAppearance() == button->targetAppearance(); }, 1000));
    EXPECT_EQ(button->currentAppearance(), ToolbarButton::appearanceFor(Style::normal, false, false));
    // The other styles differ in their own fill, not in the hover layer.
    EXPECT_EQ(ToolbarButton::appearanceFor(Style::danger, false, false).fill.alpha(), 0);
    EXPECT_GT(ToolbarButton::appearanceFor(Style::primary, false, false).fill.alpha(), 0);
}
