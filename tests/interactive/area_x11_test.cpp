/*
 * Drives area selection with synthetic mouse and key input on three monitor overlays, and checks
 * both the views on screen and the map the caller finally receives. A test starts a selection,
 * finds the view on one monitor, drags there and waits for the view to react before it reads any
 * state. The selection then ends by a button or a key, and the callback stores the result in the
 * fixture. Drag points count down from a monitor's top, while the frames of the rectangle and the
 * bar count up from its bottom, hence the many expected values of the form H - y.
 */
#include "host/interactive/area_geometry.h"
#include "host/interactive/area_selector_view.h"
#include "host/interactive/interactive_overlay_window.h"
#include "host/interactive/interactive_selection_coordinator.h"
#include "host/plugins/selection_answer.h"
#include "host/interactive/toolbar_button.h"
#include "platform/platform_factory.h"
#include "support/qt_wait.h"
#include "support/rig/overlay_probe.h"
#include "support/rig/rig_screens.h"
#include "support/rig/x11_rig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrum;
using namespace kestrum::host;
using channel::Value;
using channel::ValueMap;

namespace {

class AreaOnRig : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the monitors are read afresh and then
    // serve both the lookup by name and the conversion of points.
    void SetUp() override { screens = platform::sharedPlatform()->screens().screens(); }

    const platform::Screen& screen(const char* name) const { return test::rig::screenNamed(screens, name); }

    // The area view on a monitor.
    static AreaSelectorView* viewOn(const char* name)
    {
        for (auto* w : test::shownOverlays()) {
            // The cast gives null for an overlay with other content, which is skipped just like a
            // view that has no screen yet.
            auto* view = qobject_cast<AreaSelectorView*>(w->contentView());
            if (view && view->associatedScreen() && view->associatedScreen()->name == QLatin1String(name))
                return view;
        }
        return nullptr;
    }

    static bool showsNothing(const AreaSelectorView* view)
    {
        // A rectangle is held by selectionView() while it is drawn and by draggableSelectionView()
        // once it can be adjusted, so both must be gone, and the bar with them.
        return !view->selectionView() && !view->draggableSelectionView() && !view->toolbar();
    }

    void start(CaptureMode mode)
    {
        // Cleared before starting, so that a later wait for answered cannot be satisfied by a
        // previous selection.
        answered = false;
        answer.reset();
        coordinator.startSelection(SelectionMode::area, mode, [this](std::optional<InteractiveSelection> v) {
            // A cancelled selection also calls back, but with no value. The flag is what tells
            // "answered with nothing" from "not answered yet", as answer is empty in both cases.
            answered = true;
            answer = selectionAnswerMap(v);
        });
        // A fatal failure here returns from start() only; the calling test carries on.
        ASSERT_TRUE(test::waitForOverlays(3));
    }

    // Root pixels of a point given in a monitor's own top-down points.
    QPoint at(const platform::Screen& s, QPointF local) const
    {
        // The local point is offset by the monitor's top-left corner before conversion, because
        // the conversion works on the whole desktop; toPoint() then rounds to whole pixels.
        return screens.topLeftToNative(s.topLeftFrame.topLeft() + local).toPoint();
    }

    platform::ScreenList screens;
    InteractiveSelectionCoordinator coordinator;
    bool answered = false;
    std::optional<ValueMap> answer;
};

}  // namespace

TEST_F(AreaOnRig, ADragUnderTheMinimumLeavesNothing)
{
    const platform::Screen& prim = screen("Prim");
    start(CaptureMode::screenshot);
    AreaSelectorView* view = viewOn("Prim");
    ASSERT_NE(view, nullptr);

    // 49 wide and 200 high: one side under 50 is enough to discard the rectangle, however long the
    // other is.
    ASSERT_TRUE(test::dragOnOverlays(at(prim, {200, 200}), at(prim, {249, 400})));
    ASSERT_TRUE(test::waitUntil([&] { return !view->isSelecting(); }, test::rig::kTimeoutMs));
    EXPECT_TRUE(showsNothing(view));

    // Exactly 50 by 50 is kept, so the minimum itself is allowed. It also shows that the discarded
    // drag did not end the selection.
    ASSERT_TRUE(test::dragOnOverlays(at(prim, {200, 200}), at(prim, {250, 250})));
    ASSERT_TRUE(test::waitUntil([&] { return view->draggableSelectionView() != nullptr; }, test::rig::kTimeoutMs));
    EXPECT_EQ(view->draggableSelectionView()->frame().size(), QSizeF(50, 50));
    ASSERT_NE(view->toolbar(), nullptr);
    EXPECT_FALSE(view->selectionView());
    test::rig::key("Escape");
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, test::rig::kTimeoutMs));
    // Escape answers without a value, even though a finished rectangle was on screen.
    EXPECT_FALSE(answer);
    EXPECT_TRUE(test::waitForOverlaysGone());
}

TEST_F(AreaOnRig, DrawMoveResizeAndConfirm)
{
    const platform::Screen& top = screen("Top");
    start(CaptureMode::recording);
    AreaSelectorView* view = viewOn("Top");
    ASSERT_NE(view, nullptr);

    ASSERT_TRUE(test::dragOnOverlays(at(top, {100, 50}), at(top, {400, 250})));
    ASSERT_TRUE(test::waitUntil([&] { return view->draggableSelectionView() != nullptr; }, test::rig::kTimeoutMs));
    // The bar: two buttons, centred below the rectangle (bottom-up frames).
    const double H = top.topLeftFrame.height();
    ASSERT_TRUE(view->toolbarFrame());
    // The rectangle spans x 100 to 400, so the 104 wide bar starts at 100 + 98 = 198. Its bottom
    // edge lies 250 below the top; a gap of 10 and the bar's height of 60 make up the 70.
    EXPECT_EQ(*view->toolbarFrame(), QRectF(100 + (300 - 104) / 2.0, H - 250 - 70, 104, 60));
    // A recording gets no Save button, which is why the bar is only 104 wide.
    EXPECT_FALSE(view->saveButton());
    ASSERT_TRUE(view->cancelButton() && view->confirmButton());
    EXPECT_EQ(view->cancelButton()->geometry(), QRect(12, 12, 36, 36));
    // 12 of margin, 36 of button and a gap of 8 give 56; another 36 and 12 complete the 104.
    EXPECT_EQ(view->confirmButton()->geometry(), QRect(56, 12, 36, 36));
    EXPECT_EQ(view->confirmButton()->toolTip(), "Start Recording");

    // Move it by its middle, then pull its bottom-right handle.
    ASSERT_TRUE(test::dragOnOverlays(at(top, {250, 150}), at(top, {290, 180})));
    ASSERT_TRUE(test::waitUntil([&] { return !view->draggableSelectionView()->isDragging(); }, test::rig::kTimeoutMs));
    // The drag went 40 right and 30 down, so the left edge moves from 100 to 140 and the top from
    // 50 to 80, with the size unchanged.
    EXPECT_EQ(view->draggableSelectionView()->frame(), QRectF(140, H - 80 - 200, 300, 200));
    // After the move the bottom-right corner is at 140 + 300 and 80 + 200, which is where this
    // drag has to begin to catch the handle.
    ASSERT_TRUE(test::dragOnOverlays(at(top, {440, 280}), at(top, {500, 300})));
    ASSERT_TRUE(test::waitUntil([&] { return !view->draggableSelectionView()->isResizing(); }, test::rig::kTimeoutMs));
    // Pulled by 60 and 20, the rectangle grows to 360 by 220. The top edge stays 80 below the
    // monitor's top, so the bottom-up y drops to H - 300.
    EXPECT_EQ(view->draggableSelectionView()->frame(), QRectF(140, H - 80 - 220, 360, 220));
    // The bar followed.
    EXPECT_EQ(*view->toolbarFrame(), QRectF(140 + (360 - 104) / 2.0, H - 300 - 70, 104, 60));

    test::rig::click(test::nativeCentre(view->confirmButton(), screens));
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, test::rig::kTimeoutMs));
    ASSERT_TRUE(answer);
    const ValueMap& map = *answer;
    EXPECT_EQ(map.value("type"), Value("area"));
    EXPECT_TRUE(map.value("windowId").isNull());
    EXPECT_EQ(map.value("displayId"), Value(top.displayId));
    EXPECT_EQ(map.value("x"), Value(top.frame.x() + 140));
    // The answer gives the distance down from the top, 80, added to the monitor's origin, and not
    // the bottom-up y of the view's frame.
    EXPECT_EQ(map.value("y"), Value(top.frame.y() + 80));
    EXPECT_EQ(map.value("width"), Value(360.0));
    EXPECT_EQ(map.value("height"), Value(220.0));
    EXPECT_EQ(map.value("name"), Value(QString::fromUtf8("Selected Area (360×220)")));
    EXPECT_EQ(map.value("saveAs"), Value(false));
    EXPECT_TRUE(test::waitForOverlaysGone());
}

TEST_F(AreaOnRig, SaveAnswersSaveAs)
{
    const platform::Screen& left = screen("Left");
    start(CaptureMode::screenshot);
    AreaSelectorView* view = viewOn("Left");
    ASSERT_NE(view, nullptr);
    // Near the bottom edge: the bar goes above the rectangle.
    const double W = left.topLeftFrame.width(), H = left.topLeftFrame.height();
    // The rectangle ends 60 above the monitor's bottom, less than the 70 that the gap and the bar
    // would need below it.
    ASSERT_TRUE(test::dragOnOverlays(at(left, {W - 500, H - 260}), at(left, {W - 200, H - 60})));
    ASSERT_TRUE(test::waitUntil([&] { return view->saveButton() != nullptr; }, test::rig::kTimeoutMs));
    // A third button adds 36 + 8 to the bar, making 148, and (300 - 148) / 2 = 76 centres it.
    // Counted from the bottom, the rectangle covers 60 to 260, so the bar sits at 270 after the
    // gap of 10.
    EXPECT_EQ(*view->toolbarFrame(), QRectF(W - 500 + 76, 60 + 200 + 10, 148, 60));
    EXPECT_EQ(view->saveButton()->toolTip(), "Save");
    EXPECT_EQ(view->confirmButton()->toolTip(), "Confirm");
    // Confirm comes third here: 12 + 2 * 44 = 100.
    EXPECT_EQ(view->confirmButton()->geometry().x(), 100);
    test::rig::click(test::nativeCentre(view->saveButton(), screens));
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, test::rig::kTimeoutMs));
    ASSERT_TRUE(answer);
    // Save finishes the selection with the same area data as Confirm; this flag tells them apart.
    EXPECT_EQ(answer->value("saveAs"), Value(true));
    EXPECT_EQ(answer->value("x"), Value(left.frame.x() + W - 500));
    EXPECT_EQ(answer->value("y"), Value(left.frame.y() + H - 260));
    EXPECT_EQ(answer->value("displayId"), Value(left.displayId));
}

TEST_F(AreaOnRig, CancelButtonAnswersNothing)
{
    const platform::Screen& prim = screen("Prim");
    start(CaptureMode::screenshot);
    AreaSelectorView* view = viewOn("Prim");
    ASSERT_TRUE(test::dragOnOverlays(at(prim, {300, 300}), at(prim, {700, 600})));
    ASSERT_TRUE(test::waitUntil([&] { return view->cancelButton() != nullptr; }, test::rig::kTimeoutMs));
    test::rig::click(test::nativeCentre(view->cancelButton(), screens));
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, test::rig::kTimeoutMs));
    // The Cancel button gives the same result as Escape: the callback runs, but without a value.
    EXPECT_FALSE(answer);
    EXPECT_TRUE(test::waitForOverlaysGone());
}

TEST_F(AreaOnRig, DrawingOnAnotherMonitorClearsTheFirst)
{
    const platform::Screen& prim = screen("Prim");
    const platform::Screen& left = screen("Left");
    start(CaptureMode::screenshot);
    AreaSelectorView* primView = viewOn("Prim");
    AreaSelectorView* leftView = viewOn("Left");
    ASSERT_TRUE(primView && leftView);
    ASSERT_TRUE(test::dragOnOverlays(at(prim, {100, 100}), at(prim, {500, 400})));
    ASSERT_TRUE(test::waitUntil([&] { return primView->toolbar() != nullptr; }, test::rig::kTimeoutMs));

    ASSERT_TRUE(test::dragOnOverlays(at(left, {100, 100}), at(left, {400, 300})));
    ASSERT_TRUE(test::waitUntil([&] { return leftView->toolbar() != nullptr; }, test::rig::kTimeoutMs));
    // Only one monitor holds a rectangle at a time; finishing one on Left removes the rectangle
    // and the bar on Prim.
    EXPECT_TRUE(showsNothing(primView));
    // A click within 10 points outside the rectangle grabs it rather than starting anew.
    ASSERT_TRUE(test::dragOnOverlays(at(left, {95, 200}), at(left, {145, 200})));
    ASSERT_TRUE(test::waitUntil([&] { return !leftView->draggableSelectionView()->isResizing(); }, test::rig::kTimeoutMs));
    const double H = left.topLeftFrame.height();
    // The press at x 95 is 5 outside the left edge at 100, halfway down it. The edge moves by the
    // 50 dragged, to 150, and does not jump to the pointer at 145. The right edge stays at 400,
    // leaving a width of 250.
    EXPECT_EQ(leftView->draggableSelectionView()->frame(), QRectF(150, H - 300, 250, 200));

    test::rig::click(test::nativeCentre(leftView->confirmButton(), screens));
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, test::rig::kTimeoutMs));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value("displayId"), Value(left.displayId));
    EXPECT_EQ(answer->value("width"), Value(250.0));
}

TEST_F(AreaOnRig, PointersAndSizeWhileDrawingAndEnterConfirms)
{
    const platform::Screen& left = screen("Left");
    start(CaptureMode::screenshot);
    AreaSelectorView* view = viewOn("Left");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    const double scale = view->associatedScreen()->scaleFactor;

    // Press, moves and release are sent separately here, because the size label has to be read
    // while the button is still down.
    test::rig::press(at(left, {300, 200}));
    test::rig::moveTo(at(left, {420, 300}));
    test::rig::moveTo(at(left, {500, 320}));
    // The size in pixels, as the screenshot will have it, next to the frame.
    ASSERT_TRUE(test::waitUntil([&] { return view->sizeLabel()->isVisible(); }, test::rig::kTimeoutMs));
    // Waits for the text as well, since the label may first show the size of the earlier move. The
    // drag covers 200 by 120 points; at a scale of 1.5 that would read 300 × 180.
    EXPECT_TRUE(test::waitUntil([&] {
        return view->sizeLabel()->text() ==
               QStringLiteral("%1 \u00d7 %2").arg(std::lround(200 * scale)).arg(std::lround(120 * scale));
    }, test::rig::kTimeoutMs)) << view->sizeLabel()->text().toStdString();
    test::rig::release();
    ASSERT_TRUE(test::waitUntil([&] { return view->draggableSelectionView() != nullptr; }, test::rig::kTimeoutMs));
    EXPECT_FALSE(view->sizeLabel()->isVisible());
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    // The rectangle has a move pointer of its own, while the view around it keeps the cross for
    // drawing anew.
    EXPECT_EQ(view->draggableSelectionView()->cursor().shape(), Qt::SizeAllCursor);

    // Enter on the keypad confirms, whichever overlay holds the keyboard.
    test::rig::key("KP_Enter");
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, test::rig::kTimeoutMs));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value("saveAs"), Value(false));
    // The answer stays in points, unlike the label, which showed the size multiplied by the scale.
    EXPECT_EQ(answer->value("width"), Value(200.0));
    EXPECT_EQ(answer->value("height"), Value(120.0));
    EXPECT_TRUE(test::waitForOverlaysGone());
}

TEST_F(AreaOnRig, TheAreaIsLeftUndimmedAndItsSizeFollowsThePointerOntoAnotherMonitor)
{
    const platform::Screen& left = screen("Left");
    const platform::Screen& prim = screen("Prim");
    start(CaptureMode::screenshot);
    AreaSelectorView* onLeft = viewOn("Left");
    AreaSelectorView* onPrim = viewOn("Prim");
    ASSERT_TRUE(onLeft && onPrim);
    // The undimmed part belongs to the overlay window and not to the view, so it is reached
    // through the view's window.
    const auto overlayOf = [](AreaSelectorView* view) { return qobject_cast<InteractiveOverlayWindow*>(view->window()); };
    ASSERT_TRUE(overlayOf(onLeft) && overlayOf(onPrim));
    EXPECT_TRUE(overlayOf(onLeft)->spotlight().isEmpty());
    const double scale = onLeft->associatedScreen()->scaleFactor;
    const QString size = QStringLiteral("%1 \u00d7 %2");
    // Prim lies right of Left; the rectangle starts near Left's right edge.
    const double W = left.topLeftFrame.width();
    // Starting 360 from the right edge leaves room for a 200 wide drag that stays on Left before
    // the pointer crosses over.
    const QPointF from(W - 360, 300);

    // Dragged on Left: that rectangle is the undimmed part, its size beside the pointer.
    test::rig::press(at(left, from));
    // Let go of the button however the test ends, or every later drag fails.
    const std::unique_ptr<void, void (*)(void*)> released(this, [](void*) { test::rig::release(); });
    test::rig::moveTo(at(left, from + QPointF(150, 100)));
    test::rig::moveTo(at(left, from + QPointF(200, 120)));
    ASSERT_TRUE(test::waitUntil([&] { return onLeft->sizeLabel()->isVisible(); }, test::rig::kTimeoutMs));
    EXPECT_TRUE(test::waitUntil([&] {
        return onLeft->sizeLabel()->text() == size.arg(std::lround(200 * scale)).arg(std::lround(120 * scale));
    }, test::rig::kTimeoutMs)) << onLeft->sizeLabel()->text().toStdString();
    // The spotlight counts from the top like the drag points, so the start point is used without
    // the H - y conversion.
    EXPECT_EQ(overlayOf(onLeft)->spotlight(), QRect(from.toPoint(), QSize(200, 120)));
    EXPECT_TRUE(overlayOf(onPrim)->spotlight().isEmpty());
    const QPoint pointer = (from + QPointF(200, 120)).toPoint();
    // The distance is the horizontal and vertical offsets added up, from the pointer to the
    // label's top-left corner.
    EXPECT_LE((onLeft->sizeLabel()->geometry().topLeft() - pointer).manhattanLength(), 60) << "next to the pointer";

    // Onto Prim: the rectangle stays on Left, up to its edge; the size now
    // shows on Prim, where the pointer is.
    const QPointF onPrimAt(300, 200);
    test::rig::moveTo(at(prim, onPrimAt));
    // The pointer as Left's overlay sees it, past its edge; the rectangle is clamped to Left.
    const QPointF beyond = onLeft->mapFromGlobal(onPrim->mapToGlobal(onPrimAt));
    // Fails early if the monitors are not arranged as assumed, since the rectangle expected below
    // relies on the pointer being past Left's right edge.
    ASSERT_GT(beyond.x(), W);
    // The right side stops at W, so the width is 360 however far the pointer goes. The bottom
    // follows the pointer's height within Left: a y of 420 would give 420 - 300 = 120.
    const QRect kept =
        QRectF(from, QPointF(W, std::clamp(beyond.y(), from.y(), left.topLeftFrame.height()))).toRect();
    ASSERT_TRUE(test::waitUntil([&] { return onPrim->sizeLabel()->isVisible(); }, test::rig::kTimeoutMs));
    EXPECT_FALSE(onLeft->sizeLabel()->isVisible());
    // The label is on Prim, but its numbers use Left's scale, because the rectangle lies on Left.
    EXPECT_EQ(onPrim->sizeLabel()->text(),
              size.arg(std::lround(kept.width() * scale)).arg(std::lround(kept.height() * scale)));
    EXPECT_LE((onPrim->sizeLabel()->geometry().topLeft() - onPrimAt.toPoint()).manhattanLength(), 60);
    EXPECT_EQ(overlayOf(onLeft)->spotlight(), kept);

    test::rig::release();
    // Letting go over Prim still finishes the rectangle on Left, where the drag began.
    ASSERT_TRUE(test::waitUntil([&] { return onLeft->draggableSelectionView() != nullptr; }, test::rig::kTimeoutMs));
    EXPECT_FALSE(onPrim->sizeLabel()->isVisible());
    EXPECT_FALSE(onLeft->sizeLabel()->isVisible());
    EXPECT_EQ(overlayOf(onLeft)->spotlight(), kept) << "kept while it is adjusted";
    test::rig::key("Escape");
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, test::rig::kTimeoutMs));
    EXPECT_TRUE(test::waitForOverlaysGone());
}
