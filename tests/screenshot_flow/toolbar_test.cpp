/*
 * Drives the dashboard's toolbar through a running app and checks what it shows, stores and
 * reports to accessibility tools. Most tests write into the shared dashboard state, call rebuild()
 * so that the toolbar takes the change over, and then read the widgets back. Others click real
 * widgets and follow the effect the opposite way, first into the state and then into QSettings,
 * which is polled because the write may land later than the click. Tests that need another
 * language must destroy the app, store the locale and start again, in that order, and widget
 * pointers taken before that are no longer valid.
 */
#include "flow_fixture.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/widgets/dropdown_menu_layer.h"
#include "core/widgets/elegant_dropdown.h"
#include "core/widgets/elegant_dropdown_button.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/icon_dropdown_button.h"
#include "core/widgets/icon_text_button.h"
#include "core/widgets/image_action_buttons.h"
#include "features/dashboard/toolbar/dashboard_toolbar.h"
#include "features/dashboard/toolbar/tab_switch.h"
#include "features/settings/settings_screen.h"
#include "page_stack.h"

#include <QAccessible>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace kestrum;
using namespace kestrum::app;
using namespace std::chrono_literals;
using Item = ToolbarItem;

namespace {

// A null point stands for the widget's centre, and QPoint(0, 0) is null too, so the exact top left
// corner cannot be clicked through this helper. The ASSERT leaves only this helper, so after a
// hidden widget the calling test still runs on.
void click(QWidget* widget, QPoint at = {})
{
    ASSERT_TRUE(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

// Opens the drop-down and waits until its menu has unfolded.
DropdownMenuLayer* openMenu(ElegantDropdown* dropdown)
{
    click(dropdown);
    // isOpen() alone is not enough: the expand animation must also have reached 1.0 before callers
    // aim at item rectangles. On a timeout the result is null, which is why callers assert on the
    // menu before using it.
    if (!test::waitUntil([&] { return dropdown->isOpen() && dropdown->_expandAnimation() >= 1.0; }))
        return nullptr;
    return dropdown->menu();
}

// Reads the labels from the drop-down's options in list order, so the menu need not be open. An
// index into this list is also the index the tests pass to itemRect().
QStringList labelsOf(const ElegantDropdown& dropdown)
{
    QStringList labels;
    for (const DropdownItem& item : dropdown.options().items)
        labels << item.label;
    return labels;
}

// Starts the app before each test, once the base fixture has been set up. bar() asks the dashboard
// for its toolbar at each call, so it stays usable after a test has restarted the app, unlike a
// stored pointer.
class Toolbar : public test::FlowFixture {
protected:
    void SetUp() override
    {
        FlowFixture::SetUp();
        start();
    }
    DashboardToolbar& bar() { return *dashboard().toolbar(); }
    void reset()
    {
        DashboardState& s = state();
        s.activeTab = QStringLiteral("capture");
        s.isRecording = false;
        s.capturedImage.reset();
        s.recordedVideoPath.reset();
        s.countdownTime = 3;
        dashboard().rebuild();
    }
};

}  // namespace

// Runs a table of states through one living toolbar and compares the exact list of shown items, so
// a wrong order fails just as an absent item does.
TEST_F(Toolbar, WhatItShowsFollowsTheDashboardState)
{
    const QByteArray image = test::pngOf({20, 20}, Qt::red);
    const QString video = QStringLiteral("/tmp/kestrum_recording.mp4");
    // These five controls sit between the tab switch and whatever follows in each record tab case
    // without a running recording. The plain record tab therefore expects 2 + 5 + 1 = 8 items.
    const QList<Item> recordControls{Item::recordingModeDropdown, Item::cameraToggle, Item::systemAudioToggle,
                                     Item::microphoneToggle, Item::countdownDropdown};
    struct Case {
        const char* name;
        const char* tab;
        bool recording;
        bool imageShown;
        bool videoShown;
        QList<Item> expected;
    };
    // While recording, the stop button replaces the new button and the mode controls go away,
    // whichever tab is active. A kept image still brings its tools and actions. The unknown tab
    // leaves just the items that depend on no tab.
    const Case cases[] = {
        {"capture tab", "capture", false, false, false,
         {Item::newButton, Item::tabSwitch, Item::captureModeDropdown, Item::settingsButton}},
        {"record tab", "record", false, false, false,
         QList<Item>{Item::newButton, Item::tabSwitch} + recordControls + QList<Item>{Item::settingsButton}},
        {"recording", "record", true, false, false, {Item::stopButton, Item::tabSwitch, Item::settingsButton}},
        {"recording, image kept", "capture", true, true, false,
         {Item::stopButton, Item::tabSwitch, Item::editingTools, Item::imageActions, Item::settingsButton}},
        {"image in the capture tab", "capture", false, true, false,
         {Item::newButton, Item::tabSwitch, Item::captureModeDropdown, Item::editingTools, Item::imageActions,
          Item::settingsButton}},
        {"image in the record tab: saved or copied, edited in the capture tab", "record", false, true, false,
         QList<Item>{Item::newButton, Item::tabSwitch} + recordControls +
             QList<Item>{Item::imageActions, Item::settingsButton}},
        {"video", "record", false, false, true,
         QList<Item>{Item::newButton, Item::tabSwitch} + recordControls +
             QList<Item>{Item::imageActions, Item::settingsButton}},
        {"unknown tab", "elsewhere", false, false, false, {Item::newButton, Item::tabSwitch, Item::settingsButton}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets all four fields, including the empty ones, because the state lives on
        // from one case to the next and an image left over would change the next list.
        DashboardState& s = state();
        s.activeTab = QString::fromLatin1(c.tab);
        s.isRecording = c.recording;
        s.capturedImage = c.imageShown ? std::optional(image) : std::nullopt;
        s.recordedVideoPath = c.videoShown ? std::optional(video) : std::nullopt;
        dashboard().rebuild();

        EXPECT_EQ(bar().shownItems(), c.expected);
        IconTextButton* main = bar().mainButton();
        // Only the flag is set and no recording is started here, so the elapsed time in the label
        // is still zero.
        EXPECT_EQ(main->text(), c.recording ? "Stop 0:00" : "New");
        EXPECT_EQ(main->materialIcon(), c.recording ? MaterialIcon::stop : MaterialIcon::add);
        EXPECT_EQ(main->style(), c.recording ? IconTextButton::Style::danger : IconTextButton::Style::primary);
        // The two segments are compared separately, so the tab "elsewhere" must leave both of them
        // without a highlight.
        EXPECT_EQ(bar().tabSwitch()->captureSegment()->isHighlighted(), s.activeTab == "capture");
        EXPECT_EQ(bar().tabSwitch()->recordSegment()->isHighlighted(), s.activeTab == "record");
    }

    // The editing tools go with the image, not with a recording.
    state().activeTab = QStringLiteral("capture");
    state().isRecording = false;
    // Image and video are both set here, which no case in the table does. The capture tab with an
    // image alone would show the editing tools, so their absence comes from the video.
    state().capturedImage = image;
    state().recordedVideoPath = video;
    dashboard().rebuild();
    EXPECT_FALSE(bar().shownItems().contains(Item::editingTools));
}

TEST_F(Toolbar, TheCountdownShowsItsStateAndOffersItsChoices)
{
    state().activeTab = QStringLiteral("record");
    // Zero is the one value that means no countdown and gets the timerOff icon. The loop ends at
    // 5, so picking 3 seconds further down is a real change of state.
    for (const int seconds : {0, 1, 3, 5}) {
        state().countdownTime = seconds;
        dashboard().rebuild();
        EXPECT_EQ(bar().countdownDropdown()->icon(), seconds > 0 ? MaterialIcon::timer : MaterialIcon::timerOff)
            << seconds;
    }
    EXPECT_EQ(bar().countdownDropdown()->toolTip(), "Countdown");

    ElegantDropdown* countdown = bar().countdownDropdown()->dropdown();
    EXPECT_EQ(labelsOf(*countdown), (QStringList{"None", "1 second", "3 seconds", "5 seconds"}));
    DropdownMenuLayer* menu = openMenu(countdown);
    ASSERT_TRUE(menu);
    EXPECT_GE(menu->panelRect().width(), DashboardToolbar::kCountdownMenuWidth);
    // The drop-down's lower edge is mapped into the menu's parent because the menu layer fills
    // that parent, so both heights are measured from the same origin.
    EXPECT_GT(menu->panelRect().top(), countdown->mapTo(menu->parentWidget(), QPoint(0, countdown->height())).y());

    // Items count from 0: None, 1 second, 3 seconds. Index 2 is therefore the choice that must
    // store the number 3.
    click(menu, menu->itemRect(2).center());
    EXPECT_FALSE(countdown->isOpen());
    EXPECT_EQ(state().countdownTime, 3);
    EXPECT_TRUE(test::waitUntil([] { return QSettings().value(prefs::countdownTime).toInt() == 3; }));
    EXPECT_EQ(bar().countdownDropdown()->icon(), MaterialIcon::timer);
}

// Clicks every toggle twice, off to on and back, and after each click compares the state, the
// stored setting, the icon and the highlight.
TEST_F(Toolbar, EachToggleWritesTheOppositeOfItsState)
{
    state().activeTab = QStringLiteral("record");
    dashboard().rebuild();
    struct Case {
        IconButton* toggle;
        const char* key;
        // A pointer to member lets one loop read a different bool of the state for each toggle.
        bool DashboardState::*field;
        MaterialIcon on, off;
        const char* tooltip;
    };
    // The toggle pointers are taken once, after the rebuild that shows the record tab. The loop
    // relies on the toolbar keeping these same widgets while the state changes.
    const Case cases[] = {
        {bar().cameraToggle(), prefs::recordCamera, &DashboardState::recordCamera, MaterialIcon::videocam,
         MaterialIcon::videocamOff, "Record camera"},
        {bar().systemAudioToggle(), prefs::recordSystemAudio, &DashboardState::recordSystemAudio,
         MaterialIcon::volumeUp, MaterialIcon::volumeOff, "Record system audio"},
        {bar().microphoneToggle(), prefs::recordMicAudio, &DashboardState::recordMicAudio, MaterialIcon::mic,
         MaterialIcon::micOff, "Record microphone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.toggle->toolTip(), c.tooltip);
        // All three start switched off. The order {true, false} below depends on that, since a
        // click only inverts the present value.
        EXPECT_EQ(c.toggle->materialIcon(), c.off);
        for (const bool expected : {true, false}) {
            click(c.toggle);
            EXPECT_EQ(state().*c.field, expected);
            EXPECT_TRUE(test::waitUntil([&] {
                const QVariant stored = QSettings().value(c.key);
                // An absent key also converts to false, so isValid() is needed to tell a stored
                // false from one that was never written.
                return stored.isValid() && stored.toBool() == expected;
            }));
            EXPECT_EQ(c.toggle->materialIcon(), expected ? c.on : c.off);
            EXPECT_EQ(c.toggle->isHighlighted(), expected);
        }
    }
}

TEST_F(Toolbar, TheModeDropDownsShowAndStoreTheChoice)
{
    ElegantDropdown* capture = bar().captureModeDropdown()->dropdown();
    // This is the width for English texts; the Chinese test at the end of the toolbar's language
    // checks expects 140 for the same item.
    EXPECT_EQ(bar().itemWidget(Item::captureModeDropdown)->width(), 240);
    EXPECT_EQ(capture->displayedText(), "Area");
    EXPECT_EQ(labelsOf(*capture), (QStringList{"Full Screen", "Window", "Area"}));
    std::vector<MaterialIcon> icons;
    for (const DropdownItem& item : capture->options().items)
        icons.push_back(item.icon->glyph);
    EXPECT_EQ(icons, (std::vector{MaterialIcon::desktop, MaterialIcon::window, MaterialIcon::crop}));

    // A tap outside the menu closes it without a choice.
    DropdownMenuLayer* menu = openMenu(capture);
    ASSERT_TRUE(menu);
    // The rotation stands at 0.5 while the menu is open and runs back to 0.0 after closing.
    // Closing itself is checked at once, but the animation has to be waited for.
    EXPECT_DOUBLE_EQ(capture->_rotateAnimation(), 0.5);
    // The layer covers its whole parent, not just the panel with the items. That is how a click
    // beside the panel still reaches the menu and can close it.
    EXPECT_EQ(menu->geometry(), menu->parentWidget()->rect());
    // Five pixels in from the layer's lower right corner is still inside the layer but away from
    // the panel.
    click(menu, menu->rect().bottomRight() - QPoint(5, 5));
    EXPECT_FALSE(capture->isOpen());
    EXPECT_TRUE(test::waitUntil([&] { return capture->_rotateAnimation() == 0.0; }));
    // The stored name differs from the label: "rectangle" is what the list shows as "Area".
    EXPECT_EQ(state().captureMode, "rectangle");

    menu = openMenu(capture);
    ASSERT_TRUE(menu);
    click(menu, menu->itemRect(1).center());
    EXPECT_EQ(state().captureMode, "window");
    EXPECT_EQ(capture->displayedText(), "Window");
    EXPECT_TRUE(test::waitUntil([] { return QSettings().value(prefs::captureMode).toString() == "window"; }));

    // A mode the list does not know shows the hint.
    state().captureMode = QStringLiteral("freeform");
    dashboard().rebuild();
    EXPECT_EQ(capture->displayedText(), "Select mode");

    state().activeTab = QStringLiteral("record");
    dashboard().rebuild();
    ElegantDropdown* recording = bar().recordingModeDropdown()->dropdown();
    EXPECT_EQ(labelsOf(*recording), (QStringList{"Full Screen", "Window", "Area"}));
    menu = openMenu(recording);
    ASSERT_TRUE(menu);
    // The labels match those of the capture modes, but the third one is stored as "area" here and
    // as "rectangle" there. The two sets of values must not be mixed up.
    click(menu, menu->itemRect(2).center());
    EXPECT_EQ(state().recordingMode, "area");
    EXPECT_TRUE(test::waitUntil([] { return QSettings().value(prefs::recordingMode).toString() == "area"; }));
}

TEST_F(Toolbar, TheTabSwitchAndTheSettingsButtonCallTheDashboard)
{
    EXPECT_EQ(bar().tabSwitch()->recordSegment()->toolTip(), "Record");
    // Record is clicked first and capture second, so both clicks change the tab and neither passes
    // just because its tab was already active.
    click(bar().tabSwitch()->recordSegment());
    EXPECT_EQ(state().activeTab, "record");
    EXPECT_TRUE(test::waitUntil([] { return QSettings().value(prefs::activeTab).toString() == "record"; }));
    click(bar().tabSwitch()->captureSegment());
    EXPECT_EQ(state().activeTab, "capture");

    EXPECT_EQ(bar().settingsButton()->toolTip(), "Settings");
    // Remembered before the resize, so that the later comparison proves the button moved with the
    // window's edge.
    const QPoint settingsAt = bar().settingsButton()->mapTo(app.get(), QPoint());
    app->resize(420, 700);  // a narrow window: settings stays at the right
    // Leaving the full form shows that the toolbar has reacted to the new width; positions read
    // earlier could still belong to the old layout.
    EXPECT_TRUE(test::waitUntil([&] { return bar().compactness() != DashboardToolbar::Compactness::full; }));
    // With a window 420 wide the button's right edge must lie at 388 or beyond, that is, within 32
    // pixels of the window's edge.
    EXPECT_GE(bar().settingsButton()->mapTo(app.get(), QPoint()).x() + bar().settingsButton()->width(),
              app->width() - 32);
    EXPECT_NE(bar().settingsButton()->mapTo(app.get(), QPoint()), settingsAt);

    click(bar().settingsButton());
    EXPECT_TRUE(test::waitUntil([&] { return qobject_cast<SettingsScreen*>(app->pages()->currentWidget()); }));
}

// Combines every supported language with six contents and three widths, and checks for each that
// the items lie in order without overlap and that shortened buttons still tell their names.
TEST_F(Toolbar, FitsTheWindowInEveryLanguageAndGivesWayWithoutScrolling)
{
    const QByteArray image = test::pngOf({20, 20}, Qt::red);
    const QString video = QStringLiteral("/tmp/kestrum_recording.mp4");
    const struct {
        const char* name;
        const char* tab;
        bool recording;
        bool image;
        bool video;
    } contents[] = {
        {"capture tab", "capture", false, false, false}, {"capture tab, image", "capture", false, true, false},
        {"record tab", "record", false, false, false},   {"record tab, image", "record", false, true, false},
        {"record tab, video", "record", false, false, true}, {"recording, image kept", "capture", true, true, false},
    };
    for (const AppLocale& locale : AppLocale::supported()) {
        // The old app goes first, then the locale is stored, then the new app starts with it. From
        // here on everything must be fetched again through bar() and state().
        app.reset();
        test::storeLocale(locale.languageCode.toLatin1().constData(), locale.countryCode.toLatin1().constData());
        start(locale);
        // Expected texts are looked up through the toolbar's own localization, so the same checks
        // serve every language without a table of translations.
        const Localization texts = Localization::of(&bar());
        for (const auto& c : contents) {
            for (const int width : {1200, 900, 720}) {
                SCOPED_TRACE(QStringLiteral("%1, %2, %3 px").arg(locale.name(), c.name).arg(width).toStdString());
                app->resize(width, 800);
                DashboardState& s = state();
                s.activeTab = QString::fromLatin1(c.tab);
                s.isRecording = c.recording;
                s.capturedImage = c.image ? std::optional(image) : std::nullopt;
                s.recordedVideoPath = c.video ? std::optional(video) : std::nullopt;
                dashboard().rebuild();
                // The bar is 32 pixels narrower than the window, so 1200 gives 1168. Measuring
                // before this width is reached would test the previous layout.
                ASSERT_TRUE(test::waitUntil([&] { return bar().width() == width - 32; }));
                test::deliverPostedEvents();  // the row's layout places its items

                // Nothing scrolls, and every shown item lies inside the bar, left of the settings button.
                EXPECT_TRUE(bar().findChildren<QScrollBar*>().isEmpty());
                const QRect settings = bar().settingsButton()->geometry();
                // QRect::right() is left + width - 1, so the last column inside the bar is width()
                // - 1.
                EXPECT_LE(settings.right(), bar().width() - 1);
                // Starts at -1 so that the first item may begin at x = 0. Afterwards each item
                // must begin beyond the last column of the one before, which rules out overlaps
                // and a wrong order alike.
                int lastRight = -1;
                for (const Item item : bar().shownItems()) {
                    // The settings button is the limit the others are measured against, so it
                    // cannot be held to lie left of itself.
                    if (item == Item::settingsButton)
                        continue;
                    QWidget* w = bar().itemWidget(item);
                    const QRect at(w->mapTo(&bar(), QPoint()), w->size());
                    EXPECT_GT(at.left(), lastRight) << int(item);
                    EXPECT_LT(at.right(), settings.left()) << int(item);
                    lastRight = at.right();
                }
                EXPECT_EQ(bar().shownItems().contains(Item::editingTools), s.activeTab == "capture" && c.image);
                // Only the widest window has a fixed expectation. How far the bar gives way at 900
                // and 720 may differ with the language and the contents.
                if (width == 1200)
                    EXPECT_EQ(bar().compactness(), DashboardToolbar::Compactness::full);

                // What gave way keeps its text as tooltip and accessible name.
                ImageActionButtons* actions = bar().imageActions();
                EXPECT_EQ(actions->saveButton()->accessibleName(), texts.translate(l10n::save));
                EXPECT_EQ(actions->copyButton()->accessibleName(), texts.translate(l10n::copy));
                if (actions->isCompact()) {
                    EXPECT_TRUE(actions->copyButton()->text().isEmpty());
                    EXPECT_EQ(actions->copyButton()->toolTip(), texts.translate(l10n::copy));
                }
                // While recording the main button is the stop button, so the name for New does not
                // apply.
                if (!c.recording) {
                    EXPECT_EQ(bar().mainButton()->accessibleName(), texts.translate(l10n::new_));
                    if (bar().mainButton()->text().isEmpty())
                        EXPECT_EQ(bar().mainButton()->toolTip(), texts.translate(l10n::new_));
                }
                if (bar().compactness() == DashboardToolbar::Compactness::iconModes) {
                    // The tab decides which mode drop-down is read. With icons alone, the tooltip
                    // has to carry the label of the selected item, so an item must be selected.
                    ElegantDropdown* mode = (s.activeTab == "capture" ? bar().captureModeDropdown()
                                                                      : bar().recordingModeDropdown())
                                                ->dropdown();
                    EXPECT_EQ(mode->toolTip(), mode->selectedItem()->label);
                }
            }
        }
    }
}

TEST_F(Toolbar, DropDownsAreComboBoxesWithTheirValueAndTogglesToggleButtonsWithTheirState)
{
    QAccessible::setActive(true);
    state().activeTab = QStringLiteral("record");
    // Microphone on and system audio off give the toggle table below one known value of each kind.
    state().recordMicAudio = true;
    state().recordSystemAudio = false;
    dashboard().rebuild();
    // The settings page is opened so that its language and theme drop-downs can go through the
    // same checks. The toolbar's widgets are still queried while that page lies on top.
    dashboard()._openSettings();
    auto* page = qobject_cast<SettingsScreen*>(app->pages()->top());
    ASSERT_NE(page, nullptr);
    // The page fills in its values after it opens; reading earlier could meet a drop-down that
    // does not yet have its final value.
    ASSERT_TRUE(test::waitUntil([&] { return page->loadsFinished() == 4; }));

    const struct {
        const char* what;
        ElegantDropdown* dropdown;
        QString name;
        QString value;
    } dropdowns[] = {
        {"capture mode", bar().captureModeDropdown()->dropdown(), "Screenshot", "Area"},
        {"recording mode", bar().recordingModeDropdown()->dropdown(), "Record", "Full Screen"},
        {"countdown", bar().countdownDropdown()->dropdown(), "Countdown", "3 seconds"},
        {"language", page->languageDropdown(), "Language", "English"},
        {"theme", page->themeDropdown(), "Theme", "Follow system"},
    };
    for (const auto& d : dropdowns) {
        SCOPED_TRACE(d.what);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(d.dropdown);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::ComboBox);
        EXPECT_EQ(a->text(QAccessible::Name), d.name);
        EXPECT_EQ(a->text(QAccessible::Value), d.value);
        // No menu has been opened in this test, so each one must report that it can expand and is
        // collapsed at present.
        EXPECT_TRUE(a->state().expandable && a->state().collapsed);
        ASSERT_NE(a->actionInterface(), nullptr);
        EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    }
    // A changed choice is the new value.
    QAccessibleInterface* countdown = QAccessible::queryAccessibleInterface(bar().countdownDropdown()->dropdown());
    state().countdownTime = 0;
    dashboard().rebuild();
    EXPECT_EQ(countdown->text(QAccessible::Value), "None");

    const struct {
        const char* what;
        IconButton* toggle;
        QString name;
        // The camera's expectation is read from the state because this test does not set it; the
        // other two are fixed above.
        bool checked;
    } toggles[] = {
        {"camera", bar().cameraToggle(), "Record camera", state().recordCamera},
        {"system audio", bar().systemAudioToggle(), "Record system audio", false},
        {"microphone", bar().microphoneToggle(), "Record microphone", true},
    };
    for (const auto& t : toggles) {
        SCOPED_TRACE(t.what);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(t.toggle);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::Button);
        EXPECT_EQ(a->text(QAccessible::Name), t.name);
        EXPECT_TRUE(a->state().checkable);
        EXPECT_EQ(a->state().checked, t.checked);
    }
    // Toggled through its accessible action, it reports the new state.
    QAccessibleInterface* mic = QAccessible::queryAccessibleInterface(bar().microphoneToggle());
    // The microphone was set to on at the start, so a single toggle must turn it off, both in the
    // state and in what the interface reports.
    mic->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(test::waitUntil([&] { return !state().recordMicAudio; }));
    EXPECT_FALSE(mic->state().checked);
    QAccessible::setActive(false);
}

// The shorter Chinese labels need less room, so the item is 140 wide instead of 240. The app has
// to be restarted for the new locale, as in the test of all languages.
TEST_F(Toolbar, ChineseTextsGetNarrowerModeDropDowns)
{
    app.reset();
    test::storeLocale("zh", "CN");
    start(AppLocale::zhCN());
    EXPECT_EQ(bar().itemWidget(Item::captureModeDropdown)->width(), 140);
    EXPECT_EQ(bar().captureModeDropdown()->dropdown()->displayedText(), QString::fromUtf8("区域截图"));
    EXPECT_EQ(bar().mainButton()->text(), QString::fromUtf8("新建"));
}

// Uses a free-standing pair of buttons with its own callbacks, so the order and timing of export
// and copy can be measured without the dashboard.
TEST_F(Toolbar, CopyExportsTheEditFirstAndCopiesAfterAPause)
{
    QElapsedTimer clock;
    clock.start();
    // -1 means "has not happened". Zero cannot serve for that, because a callback may run within
    // the clock's first millisecond, hence the checks for >= 0.
    qint64 exportDone = -1, copied = -1, saved = -1;
    int exports = 0;
    // Declared after the clock and the results its callbacks capture by reference, so it is
    // destroyed before them.
    ImageActionButtons buttons;
    const auto exportEdit = [&]() -> QCoro::Task<> {
        ++exports;
        // The pause keeps the export unfinished when the click returns, which makes it visible
        // whether copying waits for it.
        co_await QCoro::sleepFor(30ms);
        exportDone = clock.elapsed();
    };
    buttons.setActions({[&] { saved = clock.elapsed(); }, [&] { copied = clock.elapsed(); }, exportEdit});
    buttons.show();

    click(buttons.saveButton());
    // Save calls its action during the click itself and does not run the export.
    EXPECT_GE(saved, 0);
    EXPECT_EQ(exports, 0);

    click(buttons.copyButton());
    EXPECT_EQ(exports, 1);
    // The export has begun during the click, but the copy must still be outstanding.
    EXPECT_EQ(copied, -1);
    ASSERT_TRUE(test::waitUntil([&] { return copied >= 0; }));
    EXPECT_GE(exportDone, 0);
    // Measured from the end of the export, not from the click: if the export ends at 40 ms, the
    // copy may come at 40 ms plus kCopyDelay at the earliest.
    EXPECT_GE(copied - exportDone, ImageActionButtons::kCopyDelay.count());
}

TEST_F(Toolbar, SaveAndCopyActOnTheShownImage)
{
    const QByteArray image = test::pngOf({20, 20}, Qt::red);
    state().capturedImage = image;
    dashboard().rebuild();
    ImageActionButtons* actions = bar().imageActions();
    EXPECT_EQ(actions->saveButton()->text(), "Save");
    EXPECT_EQ(actions->copyButton()->text(), "Copy");
    EXPECT_EQ(actions->saveButton()->materialIcon(), MaterialIcon::save);
    EXPECT_EQ(actions->copyButton()->materialIcon(), MaterialIcon::contentCopy);

    click(actions->copyButton());
    ASSERT_TRUE(test::waitUntil([&] { return clipboard.count("copyImageToClipboard") == 1; }));
    // The clipboard must receive the very bytes held in the state, not a picture encoded anew.
    EXPECT_EQ(clipboard.lastArguments("copyImageToClipboard").map().value("imageBytes").toBytes(), image);
    EXPECT_TRUE(test::waitUntil([&] { return notice() && notice()->kind == NoticeKind::success; }));

    // The reply is prepared before the click so that the host can answer the request when it
    // arrives. Only the number of requests is checked, not the outcome of saving.
    permissions.host.reply("saveFile", nullptr);
    click(actions->saveButton());
    EXPECT_TRUE(test::waitUntil([&] { return permissions.host.count("saveFile") == 1; }));
}
