/*
 * Checks the rules and arithmetic behind interactive selection on plain values, opening no window:
 * which windows may be picked, how rectangles pass between top-left and bottom-left coordinates,
 * what the answer map holds, and how a drawn area and its toolbar behave. Tables of cases are fed
 * to the function under test, often with the failing input printed. Three monitors built by the
 * helpers at the top serve the window rules and the primary-height check. In the toolbar, resize
 * and handle tests y counts upwards, so a "top" handle sits at the larger y.
 */
#include "host/interactive/area_geometry.h"
#include "host/interactive/coordinate_converter.h"
#include "host/interactive/selection_models.h"
#include "host/interactive/window_filter.h"
#include "host/plugins/selection_answer.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace kestrum;
using namespace kestrum::host;
using channel::Value;
using channel::ValueMap;

namespace {

// A screen given in the top-left convention, converted with primary height h.
SelectionScreen screen(double x, double y, double w, double h, double primaryHeight, bool primary = false)
{
    SelectionScreen s;
    s.topLeftFrame = QRectF(x, y, w, h);
    // Derived rather than passed in, so the two frames of a screen cannot disagree. Left, at y
    // -360 and 1440 high, becomes 1080 + 360 - 1440 = 0; Top becomes 1080 + 1440 - 1024 = 1496.
    s.frame = CoordinateConverter::enumeratedToGlobal(s.topLeftFrame, primaryHeight);
    s.primary = primary;
    return s;
}

// The test rig: Prim 1920x1080 (primary), Left 2560x1440 below-left, Top 1280x1024 above.
SelectionScreens rigScreens()
{
    // The last number is 1080 for the other two screens as well: the flip is made about the
    // primary's height, not the screen's own.
    return {screen(0, 0, 1920, 1080, 1080, true), screen(-2560, -360, 2560, 1440, 1080),
            screen(0, -1440, 1280, 1024, 1080)};
}

// The defaults describe an ordinary window. At 300 x 300 near the origin it passes each rule, so a
// case needs to change just the values its own rule reads.
ValueMap entry(double x, double y, double w, double h, QString title = QStringLiteral("Editor"),
               QString bundle = QStringLiteral("org.example.editor"), QString type = QStringLiteral("normal"),
               QString owner = QStringLiteral("Editor"))
{
    return ValueMap{{"windowId", Value(uint32_t(7))}, {"title", title},   {"ownerName", owner},
                    {"bundleIdentifier", bundle},     {"x", x},           {"y", y},
                    {"width", w},                     {"height", h},      {"windowType", type}};
}

}  // namespace

// decide() reports the first rule that matches, so the order is tested along with the limits. A 30
// x 30 dock is also too small for step 7 yet must give 2, and a desktop window that covers the
// primary must give 4, not 10.
TEST(WindowFilter, EveryRuleInOrder)
{
    const SelectionScreens screens = rigScreens();
    // The size limits: a side under 100 stops at 7. A blank title stops at 8 while both sides are
    // at most 150, so 150 x 150 is out and 151 x 100 is in. Fewer than three characters after
    // trimming stop at 9 up to 120 x 120, while 121 x 110 passes.
    const struct {
        const char* what;
        // To cover a screen, x, y, width and height must each differ from it by less than 5: 4.9
        // stops at 10, exactly 5 does not. The distance rule looks at the window's origin. The
        // leftmost screen edge is -2560, so -3560 still passes and -3561 stops at 11; likewise
        // -2441 lies beyond -1440 - 1000, and 2081 beyond 1080 + 1000.
        ValueMap entry;
        // 14 lets the window through; a lower number names the rule that stopped it. Steps 12 and
        // 13 need both the identifier kestrum and the word in the title with its capital letter,
        // so the main window and another program's "Selector" stay selectable.
        int step;
    } cases[] = {
        {"zero width", entry(10, 10, 0, 300), 1},
        {"negative height", entry(10, 10, 300, -1), 1},
        {"dock", entry(10, 10, 300, 300, "Panel", "tint2", "dock"), 2},
        {"dock beats the size rule", entry(10, 10, 30, 30, "", "", "dock"), 2},
        {"untitled desktop without identifier", entry(10, 10, 300, 300, "Desktop", ""), 3},
        {"desktop window type", entry(0, 0, 1920, 1080, "", "pcmanfm", "desktop"), 4},
        {"desktop spanning every monitor", entry(-2560, -1440, 4480, 2520, "", "pcmanfm", "desktop"), 4},
        {"notification", entry(10, 10, 300, 300, "Note", "notifyd", "notification"), 5},
        {"tooltip", entry(10, 10, 300, 300, "Tip", "x", "tooltip"), 5},
        {"popup menu", entry(10, 10, 300, 300, "Menu", "x", "popup_menu"), 5},
        {"dropdown menu", entry(10, 10, 300, 300, "Menu", "x", "dropdown_menu"), 5},
        {"menu", entry(10, 10, 300, 300, "Menu", "x", "menu"), 5},
        {"combo", entry(10, 10, 300, 300, "List", "x", "combo"), 5},
        {"splash", entry(10, 10, 300, 300, "Loading", "x", "splash"), 5},
        {"99 x 500", entry(10, 10, 99, 500), 7},
        {"500 x 99", entry(10, 10, 500, 99), 7},
        {"149 x 140, blank title", entry(10, 10, 149, 140, " \n"), 8},
        {"150 x 150, empty title", entry(10, 10, 150, 150, ""), 8},
        {"110 x 110, two characters", entry(10, 10, 110, 110, "ab"), 9},
        {"120 x 120, padded two characters", entry(10, 10, 120, 120, "  ab \n"), 9},
        {"110 x 110, three characters", entry(10, 10, 110, 110, "abc"), 14},
        {"121 x 110, two characters", entry(10, 10, 121, 110, "ab"), 14},
        {"151 x 100, empty title", entry(10, 10, 151, 100, ""), 14},
        {"covers the primary", entry(2, -3, 1916, 1084), 10},
        {"covers Left", entry(-2560, -360, 2560, 1440), 10},
        {"covers Top within 5", entry(4.9, -1444.9, 1284.9, 1019.1), 10},
        {"5 away from covering Top", entry(5, -1440, 1280, 1024), 14},
        {"far left", entry(-3561, 10, 300, 300), 11},
        {"exactly 1000 left", entry(-3560, 10, 300, 300), 14},
        {"far above", entry(10, -2441, 300, 300), 11},
        {"far below", entry(10, 2081, 300, 300), 11},
        {"our overlay", entry(10, 10, 300, 300, "Kestrum Display Selection Overlay", "kestrum"), 12},
        {"our selector", entry(10, 10, 300, 300, "Kestrum Area Selector", "kestrum"), 13},
        {"another app's selector", entry(10, 10, 300, 300, "Colour Selector", "gimp"), 14},
        {"case matters", entry(10, 10, 300, 300, "my overlay", "kestrum"), 14},
        {"our main window", entry(10, 10, 300, 300, "Kestrum", "kestrum"), 14},
    };
    for (const auto& c : cases) {
        const auto decision = WindowFilter::decide(c.entry, screens);
        EXPECT_EQ(decision.step, c.step) << c.what;
        // The flag and the shortcut function must agree with the step, since a caller may read any
        // of the three.
        EXPECT_EQ(decision.include, c.step == 14) << c.what;
        EXPECT_EQ(WindowFilter::shouldIncludeWindow(c.entry, screens), c.step == 14) << c.what;
    }
}

TEST(WindowFilter, ReadsNumbersAndTextsLeniently)
{
    const SelectionScreens screens = rigScreens();
    ValueMap e = entry(10, 10, 300, 300);
    // Sizes may arrive as 32-bit or 64-bit integers as well as doubles, and all of them must read
    // as the same number.
    e.insert("width", Value(int32_t(300)));
    e.insert("height", Value(int64_t(300)));
    EXPECT_TRUE(WindowFilter::shouldIncludeWindow(e, screens));
    e.insert("height", Value("300"));  // a text is no number: 0
    EXPECT_EQ(WindowFilter::decide(e, screens).step, 1);
    // A missing key reads as 0 just like a text, so the entry ends at the size rule instead of
    // causing an error.
    e.remove("height");
    EXPECT_EQ(WindowFilter::decide(e, screens).step, 1);

    // 140 x 140 tells the outcomes apart: an empty title stops at 8, but 42 read as the text "42"
    // would pass, because the two-character rule ends at 120.
    ValueMap noTitle = entry(10, 10, 140, 140);
    noTitle.insert("title", Value(42));  // not text: empty
    EXPECT_EQ(WindowFilter::decide(noTitle, screens).step, 8);
    EXPECT_EQ(WindowFilter::extractDouble(ValueMap{{"x", Value(2.5)}}, "x"), 2.5);
    // A boolean does not count as the number 1.
    EXPECT_EQ(WindowFilter::extractDouble(ValueMap{{"x", Value(true)}}, "x"), 0);
}

TEST(WindowFilter, ValidBoundsWithoutScreens)
{
    // With no screens to measure from, both coordinates must lie between -1000 and 1000, ends
    // included: -1000 passes and -1000.5 does not.
    const struct {
        double x, y;
        bool valid;
    } cases[] = {{0, 0, true}, {-1000, 1000, true}, {-1000.5, 0, false}, {0, 1000.5, false}, {1000, -1000, true}};
    for (const auto& c : cases)
        EXPECT_EQ(WindowFilter::isWithinValidScreenBounds(c.x, c.y, {}), c.valid) << c.x << "," << c.y;
}

TEST(CoordinateConverter, EnumeratedRectanglesToBottomLeft)
{
    const double H = 1080;
    const struct {
        // The new y is H - y - height, which turns the upper edge into a lower one. For the first
        // case that is 1080 - 200 - 400 = 480; a negative y lands above the primary, as in 1080 +
        // 500 - 300 = 1280.
        QRectF enumerated;
        QRectF global;
    } cases[] = {
        {{100, 200, 300, 400}, {100, 480, 300, 400}},
        {{0, -500, 800, 300}, {0, H + 200, 800, 300}},  // on a display above the primary
        {{1440, 0, 100, 1080}, {1440, 0, 100, 1080}},
        {{-2560, -360, 2560, 1440}, {-2560, 0, 2560, 1440}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CoordinateConverter::enumeratedToGlobal(c.enumerated, H), c.global);
        // The conversion is its own inverse, since H - (H - y - height) - height gives y again.
        // One function therefore serves both directions.
        EXPECT_EQ(CoordinateConverter::enumeratedToGlobal(c.global, H), c.enumerated);
    }
    // Without screens there is no height to flip about, and the result is empty rather than 0. The
    // three rig heights all differ, so 1080 can only be the primary's.
    EXPECT_EQ(CoordinateConverter::primaryHeight({}), std::nullopt);
    EXPECT_EQ(CoordinateConverter::primaryHeight(rigScreens()), 1080);
}

TEST(CoordinateConverter, ScreenLocalPointsAndAreas)
{
    const QRectF right(1440, 0, 1920, 1080);  // a display to the right of a 1440-point primary
    const QRectF above(0, 900, 1280, 1024);
    const struct {
        QRectF screen;
        // Local points count down from the screen's top edge, global ones up. On the upper
        // display, 24 below the top is 900 + 1024 - 24 = 1900.
        QPointF local;
        QPointF global;
    } points[] = {
        {right, {0, 0}, {1440, 1080}},
        {right, {10, 1080}, {1450, 0}},
        {above, {100, 24}, {100, 1900}},
    };
    for (const auto& c : points) {
        EXPECT_EQ(CoordinateConverter::screenLocalToGlobal(c.local, c.screen), c.global);
        EXPECT_EQ(CoordinateConverter::globalToScreenLocal(c.global, c.screen), c.local);
    }

    const QRectF primary(0, 0, 1920, 1080);
    const struct {
        QRectF screen;
        QRectF viewRect;  // bottom-up
        // The area's y is the screen's own y plus the distance from its top edge down to the
        // rectangle. In the last case the rectangle starts at 944, so that distance is 1024 - 944
        // - 60 = 20 and y is 900 + 20 = 920.
        QRectF area;
    } areas[] = {
        // 300 x 200, 100 from the left and 50 from the top of the primary display.
        {primary, {100, 1080 - 50 - 200, 300, 200}, {100, 50, 300, 200}},
        // 100 below the top edge.
        {primary, {0, 1080 - 100 - 10, 10, 10}, {0, 100, 10, 10}},
        {right, {0, 0, 1920, 1080}, {1440, 0, 1920, 1080}},
        {above, {10, 1024 - 20 - 60, 50, 60}, {10, 920, 50, 60}},
    };
    for (const auto& c : areas)
        EXPECT_EQ(CoordinateConverter::viewRectToArea(c.viewRect, c.screen), c.area);

    // A rectangle also loses its height in the flip, 100 - 20 - 40 = 40, while a point has none to
    // lose: 100 - 20 = 80.
    EXPECT_EQ(CoordinateConverter::flip(QRectF(10, 20, 30, 40), 100), QRectF(10, 40, 30, 40));
    EXPECT_EQ(CoordinateConverter::flip(QPointF(10, 20), 100), QPointF(10, 80));
}

TEST(CoordinateConverter, HalfOpenContainment)
{
    // The left and lower-value edges belong to the rectangle, the opposite ones do not: x = 10 is
    // inside, 10 + 100 = 110 is outside. A point on the edge shared by two neighbouring screens
    // thus falls in just one of them.
    const QRectF r(10, 10, 100, 50);
    const struct {
        QPointF p;
        bool inside;
    } cases[] = {{{10, 10}, true},  {{109.9, 59.9}, true}, {{110, 30}, false},
                 {{50, 60}, false}, {{9.9, 30}, false},   {{50, 10}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(CoordinateConverter::contains(r, c.p), c.inside) << c.p.x() << "," << c.p.y();
    // By the same rule an empty rectangle does not even contain its own corner.
    EXPECT_FALSE(CoordinateConverter::contains(QRectF(0, 0, 0, 10), QPointF(0, 0)));
}

TEST(InteractiveSelection, MapCarriesNineKeysWithNullsPerKind)
{
    // The lists are compared in sequence, so the order of the keys is checked too. A key without a
    // value stays in the map and holds null.
    const QStringList keys{"type", "windowId", "displayId", "x", "y", "width", "height", "name", "saveAs"};
    const struct {
        InteractiveSelection selection;
        // An area on display 0 must carry the number 0, which is a valid id here and not the same
        // as null.
        Value windowId, displayId;
    } cases[] = {
        {{"window", 42u, std::nullopt, {1, 2, 3, 4}, "Editor - notes.txt", false}, Value(uint32_t(42)), Value()},
        {{"display", std::nullopt, 3u, {0, 0, 1920, 1080}, "Prim", false}, Value(), Value(uint32_t(3))},
        {{"area", std::nullopt, 0u, {100, 50, 300, 200}, areaSelectionName(300, 200), true}, Value(),
         Value(uint32_t(0))},
    };
    for (const auto& c : cases) {
        const ValueMap map = selectionAnswer(c.selection).toMap();
        EXPECT_EQ(QStringList(map.keys().begin(), map.keys().end()), keys);
        EXPECT_EQ(map.value("type"), Value(c.selection.type));
        EXPECT_EQ(map.value("windowId"), c.windowId);
        EXPECT_EQ(map.value("displayId"), c.displayId);
        EXPECT_EQ(map.value("x"), Value(c.selection.frame.x()));
        EXPECT_EQ(map.value("height"), Value(c.selection.frame.height()));
        // Whole-number sizes such as 3 must still go out as doubles, so that the receiver meets
        // one type.
        EXPECT_EQ(map.value("width").type(), Value::Type::Double);
        EXPECT_EQ(map.value("name"), Value(c.selection.name));
        EXPECT_EQ(map.value("saveAs"), Value(c.selection.saveAs));
    }
}

TEST(InteractiveSelection, AreaNamesTruncate)
{
    EXPECT_EQ(areaSelectionName(640.7, 480.2), QString::fromUtf8("Selected Area (640×480)"));
    // 50.999 shows that the fraction is cut off and not rounded, which would give 51.
    EXPECT_EQ(areaSelectionName(50, 50.999), QString::fromUtf8("Selected Area (50×50)"));
    EXPECT_EQ(selectionModeName(SelectionMode::area), "area");
}

TEST(AreaGeometry, ToolbarButtonsPerCaptureMode)
{
    using area::ToolbarAction;
    // Buttons start at 12 and follow each other 44 apart, so the extra save button of screenshot
    // mode moves the others along and widens the bar from 104 to 148.
    const auto recording = area::toolbarButtons(CaptureMode::recording);
    EXPECT_EQ(area::toolbarWidth(CaptureMode::recording), 104);
    ASSERT_EQ(recording.size(), 2);
    EXPECT_EQ(recording[0].action, ToolbarAction::cancel);
    EXPECT_EQ(recording[0].x, 12);
    EXPECT_EQ(recording[1].action, ToolbarAction::confirm);
    EXPECT_EQ(recording[1].x, 56);
    EXPECT_EQ(recording[1].tooltip, "Start Recording");

    const auto screenshot = area::toolbarButtons(CaptureMode::screenshot);
    EXPECT_EQ(area::toolbarWidth(CaptureMode::screenshot), 148);
    ASSERT_EQ(screenshot.size(), 3);
    const ToolbarAction actions[] = {ToolbarAction::save, ToolbarAction::cancel, ToolbarAction::confirm};
    const double xs[] = {12, 56, 100};
    const char* tips[] = {"Save", "Cancel", "Confirm"};  // from the English string table
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(screenshot[i].action, actions[i]);
        EXPECT_EQ(screenshot[i].x, xs[i]);
        EXPECT_EQ(screenshot[i].tooltip, tips[i]);
    }
    // In the application's language.
    QLocale::setDefault(QLocale(QStringLiteral("zh_TW")));
    // The tooltips are looked up during the call, so the default locale must be set before it.
    const auto traditional = area::toolbarButtons(CaptureMode::screenshot);
    // Put back before the assertions: a failing ASSERT leaves the test at once, and later tests
    // would then run with the Chinese locale.
    QLocale::setDefault(QLocale::c());
    ASSERT_EQ(traditional.size(), 3);
    EXPECT_EQ(traditional[0].tooltip, QString::fromUtf8("儲存"));
    EXPECT_EQ(traditional[1].tooltip, QString::fromUtf8("取消"));
    EXPECT_EQ(traditional[2].tooltip, QString::fromUtf8("確認"));
}

TEST(AreaGeometry, ToolbarPlacement)
{
    const QSizeF view(1920, 1080);
    const struct {
        const char* what;
        QRectF rect;
        CaptureMode mode;
        // The bar is 60 high, keeps a gap of 10 and is centred on the rectangle: 100 + (300 - 148)
        // / 2 = 176. It goes below if y - 70 is not negative, otherwise above if it fits, as 1010
        // + 10 + 60 = 1080 just does, otherwise inside at the lower edge. Finally x is held on the
        // display, at most 1920 - 148 = 1772.
        QRectF bar;
    } cases[] = {
        {"below", {100, 300, 300, 200}, CaptureMode::screenshot, {100 + 76, 230, 148, 60}},
        {"exactly 70 above the bottom", {0, 70, 104, 50}, CaptureMode::recording, {0, 0, 104, 60}},
        {"too low: above", {100, 69, 300, 200}, CaptureMode::recording, {198, 279, 104, 60}},
        {"above, touching the top", {100, 0, 300, 1010}, CaptureMode::screenshot, {176, 1020, 148, 60}},
        {"whole display: inside", {0, 0, 1920, 1080}, CaptureMode::screenshot, {886, 10, 148, 60}},
        {"narrow at the left edge: kept on the display", {0, 500, 50, 50}, CaptureMode::screenshot, {0, 430, 148, 60}},
        {"narrow at the right edge: kept on the display", {1880, 500, 40, 50}, CaptureMode::screenshot,
         {1772, 430, 148, 60}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(area::toolbarFrame(c.rect, view, c.mode), c.bar) << c.what;
}

TEST(AreaGeometry, DrawnRectangles)
{
    const QSizeF view(1920, 1080);
    EXPECT_EQ(area::clampedToView({-300, 1500}, view), QPointF(0, 1080));
    EXPECT_EQ(area::clampedToView({2500, -1}, view), QPointF(1920, 0));
    EXPECT_EQ(area::clampedToView({700, 400}, view), QPointF(700, 400));
    // The corners may come in any order, so dragging left or down gives a positive size too.
    EXPECT_EQ(area::spannedRect({300, 400}, {100, 500}), QRectF(100, 400, 200, 100));
    const struct {
        QPointF a, b;
        // Both sides need at least 50. The third pair spans 50 x 49.9 and fails on its height
        // alone.
        bool large;
    } cases[] = {{{0, 0}, {49, 200}, false}, {{0, 0}, {50, 50}, true}, {{100, 100}, {50, 50.1}, false},
                 {{0, 0}, {300, 200}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(area::isLargeEnough(area::spannedRect(c.a, c.b)), c.large);
}

TEST(AreaGeometry, ResizeTableWithMinimum)
{
    using H = area::ResizeHandle;
    const QRectF f(100, 100, 200, 150);
    const struct {
        H handle;
        double dx, dy;
        // A left or bottom handle moves the origin and shrinks the size by the same amount; a
        // right or top handle changes the size only. Overshooting the display is cut off at its
        // edge, as in 1920 - 100 = 1820, but a side under 50 gives no result at all: 200 - 151 =
        // 49.
        std::optional<QRectF> result;
    } cases[] = {
        {H::topLeft, 10, 20, QRectF(110, 100, 190, 170)},
        {H::top, 10, 20, QRectF(100, 100, 200, 170)},
        {H::topRight, 10, 20, QRectF(100, 100, 210, 170)},
        {H::left, 10, 20, QRectF(110, 100, 190, 150)},
        {H::right, 10, 20, QRectF(100, 100, 210, 150)},
        {H::bottomLeft, 10, 20, QRectF(110, 120, 190, 130)},
        {H::bottom, 10, 20, QRectF(100, 120, 200, 130)},
        {H::bottomRight, 10, 20, QRectF(100, 120, 210, 130)},
        {H::none, 10, 20, QRectF(100, 100, 200, 150)},
        {H::left, 150, 0, QRectF(250, 100, 50, 150)},  // exactly the minimum
        {H::left, 151, 0, std::nullopt},
        {H::bottom, 0, 101, std::nullopt},
        {H::right, 5000, 0, QRectF(100, 100, 1820, 150)},  // stopped at the display's edges
        {H::bottomLeft, -500, -500, QRectF(0, 0, 300, 250)},
        {H::topLeft, -50, 5000, QRectF(50, 100, 250, 980)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(area::resizedFrame(f, c.handle, c.dx, c.dy, QSizeF(1920, 1080)), c.result) << int(c.handle) << " " << c.dx;
}

TEST(AreaGeometry, MoveIsClampedToTheDisplay)
{
    const QSizeF parent(1920, 1080);
    const QRectF f(100, 100, 300, 200);
    const struct {
        double dx, dy;
        // A move never changes the size. The origin stops at 0 and at the display's size less the
        // frame's: 1920 - 300 = 1620 and 1080 - 200 = 880.
        QRectF moved;
    } cases[] = {{10, -20, {110, 80, 300, 200}},  {-500, 0, {0, 100, 300, 200}},
                 {5000, 5000, {1620, 880, 300, 200}}, {0, -100, {100, 0, 300, 200}}};
    for (const auto& c : cases)
        EXPECT_EQ(area::movedFrame(f, c.dx, c.dy, parent), c.moved);
}

TEST(AreaGeometry, HandlesAndCursors)
{
    using H = area::ResizeHandle;
    const QSizeF bounds(200, 100);
    const struct {
        QPointF p;
        // Each handle is a 20 x 20 square centred on a corner or the middle of a side, so it
        // reaches 10 outside the frame. It is half-open: -10 still hits the left handle, while -11
        // misses it and 210 misses the right-hand corner.
        H handle;
        Qt::CursorShape cursor;
    } cases[] = {
        {{0, 100}, H::topLeft, Qt::CrossCursor},   {{100, 109}, H::top, Qt::SizeVerCursor},
        {{209, 90}, H::topRight, Qt::CrossCursor}, {{-10, 50}, H::left, Qt::SizeHorCursor},
        {{200, 45}, H::right, Qt::SizeHorCursor},  {{5, -5}, H::bottomLeft, Qt::CrossCursor},
        {{95, 0}, H::bottom, Qt::SizeVerCursor},   {{190, -10}, H::bottomRight, Qt::CrossCursor},
        {{100, 50}, H::none, Qt::ArrowCursor},     {{210, 100}, H::none, Qt::ArrowCursor},
        {{-11, 50}, H::none, Qt::ArrowCursor},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(area::resizeHandleAt(c.p, bounds), c.handle) << c.p.x() << "," << c.p.y();
        EXPECT_EQ(area::cursorFor(c.handle), c.cursor);
    }
    EXPECT_EQ(area::handleFrame(H::topRight, bounds), QRectF(190, 90, 20, 20));
}
