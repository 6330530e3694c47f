/*
 * Drives the annotation toolbar with mouse clicks and checks which tool, width and colour it
 * reports and when its options pop-up opens and closes. The fixture plays the toolbar's owner: its
 * selection callback records the tool and hands it straight back through setState, while a second
 * callback records the width and colour. Cases press buttons, then read the newest record and the
 * state of the picker. Each case gets a new fixture, so it starts with a new toolbar and empty
 * records.
 */
#include "core/widgets/drawing_options_picker.h"
#include "core/widgets/image_editing_tools.h"

#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

using namespace kestrum::app;

namespace {

const QColor kRed(0xFFF44336);
const QColor kBlue(0xFF2196F3);

// The tools in a window, with the dashboard's side played by the test: the
// chosen tool is echoed back as the selected one.
class Tools : public ::testing::Test {
public:
    QWidget window;
    // The parent window deletes the toolbar. The window has to be declared before it, because this
    // initialiser passes its address.
    ImageEditingTools* tools = new ImageEditingTools(&window);
    std::vector<QString> selected;
    std::vector<std::pair<int, QColor>> configs;

    void SetUp() override
    {
        window.resize(700, 300);
        tools->move(20, 10);
        tools->setCallbacks({
            .onToolSelected =
                [this](QString t) {
                    // The echo also passes both undo and redo as disabled with empty actions, so a
                    // case that needs them has to call setState itself after selecting a tool.
                    selected.push_back(t);
                    tools->setState(t, false, false, {}, {});
                },
            .onConfigChanged = [this](int w, QColor c) { configs.emplace_back(w, c); },
        });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The click is delivered before this returns, so a case can check the recorded callbacks on
    // its next line.
    void press(const char* tool) { QTest::mouseClick(tools->toolButton(QString::fromLatin1(tool)), Qt::LeftButton); }
    // Needs at least one earlier report, since back() on an empty vector is undefined.
    std::pair<int, QColor> lastConfig() const { return configs.back(); }
};

TEST_F(Tools, SixToolButtonsAfterUndoAndRedoEachNamedByItsTooltip)
{
    EXPECT_EQ(ImageEditingTools::toolIds(),
              (QStringList{"rectangle", "circle", "arrow", "draw", "mosaic", "text"}));
    for (const QString& id : ImageEditingTools::toolIds()) {
        EditingToolButton* b = tools->toolButton(id);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->size(), QSize(32, 32));
        EXPECT_EQ(b->accessibleName(), id);  // untranslated here: the key itself
        EXPECT_EQ(b->focusPolicy(), Qt::StrongFocus);
    }
    EXPECT_EQ(tools->undoButton()->accessibleName(), "undo");
    EXPECT_EQ(tools->redoButton()->accessibleName(), "redo");
    EXPECT_LT(tools->redoButton()->x(), tools->toolButton("rectangle")->x());
}

TEST_F(Tools, RectangleTwiceTogglesThePopupUnderTheRectangleButtonAndReportsItsStyleBothTimes)
{
    press("rectangle");
    EXPECT_EQ(selected, std::vector<QString>{"rectangle"});
    ASSERT_TRUE(tools->isOverlayVisible());
    DrawingOptionsPicker* picker = tools->picker();
    ASSERT_TRUE(picker);
    EditingToolButton* anchor = tools->toolButton("rectangle");
    // The point is in window coordinates, 4 pixels under the button's bottom edge: for a 32-pixel
    // button, 36 below its top.
    const QPoint below = anchor->mapTo(&window, QPoint(0, anchor->height() + 4));
    EXPECT_EQ(picker->pos(), below);
    EXPECT_TRUE(tools->toolButton("rectangle")->isSelected());
    // No option has been clicked yet, so this is the tool's starting style, reported by the press
    // alone.
    EXPECT_EQ(lastConfig(), std::make_pair(4, kRed));

    press("rectangle");
    EXPECT_FALSE(tools->isOverlayVisible());
    // One report per press, including the press that closed the pop-up.
    EXPECT_EQ(configs.size(), 2u);
    EXPECT_EQ(lastConfig(), std::make_pair(4, kRed));

    // Another tool while the pop-up is open closes it too; the pop-up always sits under the rectangle.
    press("arrow");
    ASSERT_TRUE(tools->isOverlayVisible());
    EXPECT_EQ(tools->picker()->pos(), below);
    EXPECT_EQ(tools->picker()->tool(), "arrow");
    press("circle");
    EXPECT_FALSE(tools->isOverlayVisible());
    EXPECT_EQ(selected.back(), "circle");
}

TEST_F(Tools, EachToolRemembersItsOwnWidthAndColour)
{
    press("rectangle");
    DrawingOptionsPicker* picker = tools->picker();
    ASSERT_EQ(picker->swatches().size(), 6);
    QTest::mouseClick(picker->swatches().at(1), Qt::LeftButton);  // blue
    // Only the colour changes; the width stays at the starting 4.
    EXPECT_EQ(lastConfig(), std::make_pair(4, kBlue));
    EXPECT_TRUE(picker->swatches().at(1)->isCurrent());
    QTest::mouseClick(picker->sizeButtons().at(2), Qt::LeftButton);  // 8
    EXPECT_EQ(lastConfig(), std::make_pair(8, kBlue));
    EXPECT_TRUE(picker->sizeButtons().at(2)->isCurrent());

    press("arrow");  // closes
    // Arrow still has its starting style, so the rectangle's blue and 8 were not shared with it.
    EXPECT_EQ(lastConfig(), std::make_pair(4, kRed));
    press("rectangle");  // opens with its own settings
    EXPECT_EQ(lastConfig(), std::make_pair(8, kBlue));
    EXPECT_EQ(tools->picker()->currentColor(), kBlue);
    EXPECT_EQ(tools->picker()->currentStrokeWidth(), 8);

    press("text");
    // Text starts at 8 rather than 4. The rectangle is at 8 too, so it is the red that shows its
    // style was not carried over.
    EXPECT_EQ(lastConfig(), std::make_pair(8, kRed));
}

TEST_F(Tools, MosaicOffersFourBrushSizesAndNoColoursTextOffersSML)
{
    struct Case {
        const char* tool;
        QList<int> sizes;
        QStringList letters;
        QString sizeLabel;
        int swatches;
        std::optional<int> highlighted;
    };
    const Case cases[] = {
        {"mosaic", {2, 4, 8, 12}, {"", "", "", ""}, "brushSize", 0, 4},
        {"text", {2, 4, 8}, {"S", "M", "L"}, "textSize", 6, 8},
        {"draw", {2, 4, 8}, {"", "", ""}, "stroke", 6, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        // A press while the pop-up is open would close it, so the one left by the previous row is
        // hidden first.
        tools->hideOverlay();
        press(c.tool);
        DrawingOptionsPicker* picker = tools->picker();
        ASSERT_TRUE(picker);
        QList<int> sizes;
        QStringList letters;
        // Stays empty when no size button is current, which then fails the comparison with the
        // expected size.
        std::optional<int> highlighted;
        for (SizeOptionButton* b : picker->sizeButtons()) {
            sizes << b->value();
            letters << b->letter();
            if (b->isCurrent())
                highlighted = b->value();
            EXPECT_FALSE(b->accessibleName().isEmpty());
        }
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(letters, c.letters);
        EXPECT_EQ(picker->sizeLabel(), c.sizeLabel);
        EXPECT_EQ(picker->swatches().size(), c.swatches);
        EXPECT_EQ(highlighted, c.highlighted);
    }
}

TEST_F(Tools, DisabledUndoAndRedoIgnorePresses)
{
    int undos = 0;
    int redos = 0;
    // The actions are real here, so a count of zero comes from the disabled flags and not from a
    // lack of anything to run.
    tools->setState(std::nullopt, false, false, [&] { ++undos; }, [&] { ++redos; });
    QTest::mouseClick(tools->undoButton(), Qt::LeftButton);
    QTest::mouseClick(tools->redoButton(), Qt::LeftButton);
    EXPECT_EQ(undos + redos, 0);
    tools->setState(std::nullopt, true, true, [&] { ++undos; }, [&] { ++redos; });
    QTest::mouseClick(tools->undoButton(), Qt::LeftButton);
    QTest::mouseClick(tools->redoButton(), Qt::LeftButton);
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(redos, 1);
    // Enabled without an action: nothing to run, nothing breaks.
    tools->setState(std::nullopt, true, false, {}, {});
    QTest::mouseClick(tools->undoButton(), Qt::LeftButton);
}

TEST_F(Tools, ThePopupClosesWhenTheToolsGoAway)
{
    press("rectangle");
    // QPointer turns null when the picker is destroyed, where a plain pointer would dangle and
    // could not be asked.
    QPointer<DrawingOptionsPicker> picker = tools->picker();
    ASSERT_TRUE(picker);
    tools->hide();
    EXPECT_FALSE(tools->isOverlayVisible());
    // Hiding is checked at once, but the deletion may need a turn of the event loop, hence the
    // wait.
    ASSERT_TRUE(kestrum::test::waitUntil([&] { return picker.isNull(); }));
}

}  // namespace
