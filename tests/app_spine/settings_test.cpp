/*
 * Tests the settings page and its preference helpers from the outside: the page is driven with
 * synthetic mouse and key events, then its widgets, the stored QSettings values and the
 * application's theme and locale are compared. The page tests share a fixture that starts from a
 * wiped home, so preferences have to be stored before open() builds the application and opens the
 * page. Much of the application reacts later through the event loop, so checks go through
 * waitUntil where a change is animated or asynchronous. Checks made without waiting are deliberate
 * too: they pin down what must hold at once.
 */
#include "core/localization/localization_keys.h"
#include "core/services/preference_keys.h"
#include "core/widgets/dropdown_menu_layer.h"
#include "core/widgets/elegant_dropdown.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/icon_button.h"
#include "core/widgets/icon_text_button.h"
#include "core/widgets/toggle_switch.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/settings/clear_data_dialog.h"
#include "features/settings/save_folder_row.h"
#include "features/settings/settings_preferences.h"
#include "features/settings/settings_screen.h"
#include "my_app.h"
#include "page_stack.h"
#include "permissions_host.h"
#include "support/qt_wait.h"
#include "test_home.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace kestrum;
using namespace kestrum::app;
using test::TestHome;

namespace {

// Seeds one preference as if an earlier run had left it. Call it before open(), because the page
// loads its values while it opens.
void store(const char* key, const QVariant& value)
{
    QSettings settings;
    settings.setValue(key, value);
    settings.sync();
}

// Turns a value into text so that a missing key and an empty string stay distinct, and so that a
// bool compares equal to its stored text: false and "false" both give "false".
QString text(const QVariant& value) { return value.isValid() ? value.toString() : QStringLiteral("<absent>"); }
QString stored(const char* key) { return text(QSettings().value(key)); }

// Loads a fresh table for the locale, independent of the running application, so expected texts
// don't come from the state under test.
Localization table(const AppLocale& locale)
{
    Localization t;
    t.loadTable(locale);
    return t;
}

// Picks the entry at index of a drop-down the way a keyboard user does.
void chooseEntry(ElegantDropdown* dropdown, int index)
{
    // Space goes to the drop-down itself, but the keys after it go to the menu, which exists only
    // once the drop-down has opened; hence the wait in between. A failed ASSERT leaves this helper
    // but not the calling test.
    dropdown->setFocus();
    QTest::keyClick(dropdown, Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return dropdown->menu() != nullptr; }));
    // The menu opens with no entry highlighted, so index 0 takes one Down and index 2 takes three.
    for (int i = 0; i <= index; ++i)
        QTest::keyClick(dropdown->menu(), Qt::Key_Down);
    QTest::keyClick(dropdown->menu(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !dropdown->isOpen(); }));
}

// Finds a dialog by object name among the top-level windows, since the test has no pointer to it.
// A hidden one doesn't count, so a null result also means "closed but not yet deleted".
QWidget* visibleTopLevel(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

// Answers the clear-data confirmation as soon as it shows; the dialog's look
// goes to seen.
void answerClearData(bool confirm, QImage* seen = nullptr)
{
    // Call this before the click that opens the dialog. The timer looks every 10 ms from whichever
    // event loop is running, and deletes itself after it has answered once.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, confirm, seen] {
        // The picture has to be taken before the click, because the answer closes the dialog. The
        // image behind seen must outlive the timer, which writes to it later.
        if (auto* dialog = qobject_cast<ClearDataDialog*>(visibleTopLevel("ClearDataDialog"))) {
            if (seen)
                *seen = dialog->grab().toImage();
            (confirm ? dialog->clearButton() : dialog->cancelButton())->click();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override { TestHome::reset(); }
    void TearDown() override
    {
        // The application goes before the wipe, so nothing it does while shutting down can put
        // settings back into the cleaned home for the next test.
        app.reset();
        TestHome::reset();
    }

    // The root with the settings opened over the dashboard, everything loaded.
    SettingsScreen& open()
    {
        // The window is shown before the page opens, so that layout, focus and visibility checks
        // work on real geometry. The returned page belongs to the application's page stack: the
        // reference is good only while the page stays open.
        app = std::make_unique<MyApp>();
        app->resize(1000, 800);
        app->show();
        app->dashboard()->_openSettings();
        auto* page = qobject_cast<SettingsScreen*>(app->pages()->top());
        EXPECT_NE(page, nullptr);
        // Waits for all four loads, so that a test doesn't compare default values that are about
        // to be replaced by stored ones.
        EXPECT_TRUE(test::waitUntil([&] { return page->loadsFinished() == 4; }));
        return *page;
    }
    // Paths are compared as strings, so the result is cleaned: a doubled or trailing slash in the
    // test home would otherwise make equal folders look different.
    QString home(const QString& relative) const { return QDir::cleanPath(TestHome::path() + '/' + relative); }

    test::PermissionsHost host;
    std::unique_ptr<MyApp> app;
};

}  // namespace

// A language counts only when following is off and both codes name an offered locale; the
// remaining rows fall back to the system choice. In "following", the stored zh and CN are present
// but ignored.
TEST(SettingsPreferences, TheStoredLanguageChoiceIsReadBack)
{
    // This process's system locale is zh_HK, which the application shows as zh_TW.
    const LocaleChoice system{true, AppLocale::zhTW()};
    // An empty QVariant in a row means the key is left out altogether, not stored as an empty
    // value.
    const struct {
        const char* name;
        QVariant follow, language, country;
        LocaleChoice expected;
        const char* value;
    } cases[] = {
        {"nothing stored", {}, {}, {}, system, "system"},
        {"following", true, "zh", "CN", system, "system"},
        {"Simplified Chinese", false, "zh", "CN", {false, AppLocale::zhCN()}, "zh_CN"},
        {"English", false, "en", "US", {false, AppLocale::enUS()}, "en_US"},
        {"French is not offered", false, "fr", "FR", system, "system"},
        {"no language code", false, {}, "US", system, "system"},
        {"no country code", false, "en", {}, system, "system"},
        {"a number for the flag", 17, "zh", "CN", system, "system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Wiped for each row, otherwise a key one row leaves out would still hold the value of the
        // row before.
        TestHome::reset();
        QSettings settings;
        if (c.follow.isValid())
            settings.setValue(prefs::followSystemLocale, c.follow);
        if (c.language.isValid())
            settings.setValue(prefs::languageCode, c.language);
        if (c.country.isValid())
            settings.setValue(prefs::countryCode, c.country);
        settings.sync();
        EXPECT_EQ(loadLocaleChoice(), c.expected);
        // The same choice as text, in the form the language drop-down uses for its values:
        // "system", or language and country joined as in "zh_CN".
        EXPECT_EQ(localeChoiceValue(loadLocaleChoice()), c.value);
    }
    // This test doesn't use the fixture, so it has to clean up after its last row itself.
    TestHome::reset();
}

// The result has two levels. An empty outer optional means the answer is rejected; a filled outer
// one with nothing inside means "follow the system". So "system" is a valid answer without a
// locale, while "en" is no answer at all, because the country is missing.
TEST(SettingsPreferences, LanguageAnswersAreParsedStrictly)
{
    using Wanted = std::optional<std::optional<AppLocale>>;
    EXPECT_EQ(parseLanguageAnswer(QVariant()), Wanted());
    EXPECT_EQ(parseLanguageAnswer("system"), Wanted(std::optional<AppLocale>()));
    EXPECT_EQ(parseLanguageAnswer("zh_TW"), Wanted(AppLocale::zhTW()));
    EXPECT_EQ(parseLanguageAnswer("en"), Wanted());
    EXPECT_EQ(parseLanguageAnswer("zh_Hant_TW"), Wanted());
}

TEST_F(Settings, ShowsWhatIsStored)
{
    // French isn't offered and no country is stored, so the page has to fall back even though
    // following is switched off.
    store(prefs::followSystemLocale, false);
    store(prefs::languageCode, "fr");
    store(prefs::themeMode, "dark");
    store(prefs::autoSaveRecording, true);
    SettingsScreen& page = open();
    EXPECT_TRUE(page.followsSystemLocale()) << "a stored language that is not offered shows as the system's";
    EXPECT_EQ(page.currentLocale(), AppLocale::zhTW());
    EXPECT_EQ(page.languageDropdown()->options().value, "system");
    EXPECT_EQ(page.currentThemeMode(), ThemeMode::dark);
    EXPECT_EQ(page.themeDropdown()->options().value, "dark");
    // The page knows its mode at once, but the application's colours arrive there through an
    // animated transition, so this one is waited for.
    EXPECT_TRUE(test::waitUntil([&] { return app->themeData() == ThemeManager::darkTheme(); }));

    // Nothing is stored for copying or for saving screenshots: the first defaults to on and the
    // second to off, which also keeps its folder row folded.
    EXPECT_TRUE(page.autoCopySwitch()->isChecked());
    EXPECT_FALSE(page.screenshotAutoSaveSwitch()->isChecked());
    EXPECT_TRUE(page.recordingAutoSaveSwitch()->isChecked());
    EXPECT_FALSE(page.screenshotFolderRow()->isShown());
    EXPECT_TRUE(page.recordingFolderRow()->isShown());
    // Opening the page resolves (and so creates) the default folders.
    EXPECT_EQ(page.screenshotFolder(), home("Downloads/Kestrum"));
    EXPECT_EQ(page.recordingFolderRow()->path(), home("Downloads/Kestrum"));
    EXPECT_TRUE(QFileInfo(home("Downloads/Kestrum")).isDir());

    // The always-on switch stays on.
    QTest::mouseClick(page.autoCopySwitch(), Qt::LeftButton);
    // The click is handled before this line runs, so a switch that had given way would show it
    // here.
    EXPECT_TRUE(page.autoCopySwitch()->isChecked());

    // A column of at most 600 points, centred, in a scrolling page.
    EXPECT_TRUE(test::waitUntil([&] { return page.column()->width() == SettingsScreen::kMaxColumnWidth; }));
    // The column is nested inside the scroll area, so its position is mapped to the page before
    // the two centres are compared. In a window 1000 wide, a column of 600 leaves about 200 on
    // either side; the check allows 10 of difference.
    const QRect column(page.column()->mapTo(&page, QPoint()), page.column()->size());
    EXPECT_EQ(column.width(), SettingsScreen::kMaxColumnWidth);
    EXPECT_NEAR(column.center().x(), page.scrollArea()->geometry().center().x(), 10);
    // At a height of 300 the content no longer fits, so the scroll bar must gain a range.
    app->resize(1000, 300);
    EXPECT_TRUE(test::waitUntil([&] { return page.scrollArea()->verticalScrollBar()->maximum() > 0; }));
}

TEST_F(Settings, ChoosingALanguageSwitchesTheWholeApplicationAndIsStored)
{
    SettingsScreen& page = open();
    // The order matters. The first row picks the locale already in use through the system, so only
    // the stored keys and the drop-down's value tell it apart. The "system" row comes after
    // English, so it must remove codes that were really there, and the last row shows that they
    // are written again afterwards.
    const struct {
        int entry;
        const char* value;
        AppLocale locale;
        QVariant follow, language, country;
    } cases[] = {
        {2, "zh_TW", AppLocale::zhTW(), false, "zh", "TW"},
        {1, "zh_CN", AppLocale::zhCN(), false, "zh", "CN"},
        {0, "en_US", AppLocale::enUS(), false, "en", "US"},
        {-1, "system", AppLocale::zhTW(), true, {}, {}},
        {1, "zh_CN", AppLocale::zhCN(), false, "zh", "CN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The menu begins with the "follow the system" entry, which the table numbers -1, so the
        // shift by one gives the menu index: -1 becomes 0 and zh_TW's 2 becomes 3.
        chooseEntry(page.languageDropdown(), c.entry + 1);
        EXPECT_EQ(page.languageDropdown()->options().value, c.value);
        EXPECT_EQ(page.followsSystemLocale(), c.follow.toBool());
        ASSERT_TRUE(test::waitUntil([&] { return app->appLocale() == c.locale; }));
        QSettings settings;
        // An absent code compares as "<absent>", so following the system has to delete both codes;
        // leaving them empty would fail here.
        EXPECT_EQ(stored(prefs::followSystemLocale), text(c.follow));
        EXPECT_EQ(stored(prefs::languageCode), text(c.language));
        EXPECT_EQ(stored(prefs::countryCode), text(c.country));

        // Every text the page shows is in the new language at once.
        const Localization t = table(c.locale);
        // Only the title is waited for. The texts after it are checked without a further wait, so
        // a label that lags behind the title fails the test.
        ASSERT_TRUE(test::waitUntil([&] {
            return page.findChild<QLabel*>("SettingsTitle")->text() == t.translate(l10n::settings);
        }));
        QStringList shown;
        // Hidden and empty labels are left out, and so are those in the icon font, whose text is a
        // glyph and not a word.
        for (QLabel* label : page.findChildren<QLabel*>())
            if (label->isVisibleTo(&page) && !label->text().isEmpty() && label->font().family() != "Material Icons")
                shown << label->text();
        for (const char* key : {l10n::language, l10n::theme, l10n::screenshotSettings, l10n::recordingSettings,
                                l10n::autoCopyToClipboard, l10n::autoSaveToFile})
            EXPECT_TRUE(shown.contains(t.translate(key))) << key;
        EXPECT_EQ(page.backButton()->toolTip(), t.translate(l10n::back));
        EXPECT_EQ(page.screenshotFolderRow()->chooseButton()->text(), t.translate(l10n::chooseFolder));
        // The theme was never chosen in this test, so its drop-down still shows the "follow the
        // system" entry, which must be translated as well.
        EXPECT_EQ(page.themeDropdown()->displayedText(), t.translate(l10n::followSystem));
        if (c.follow.toBool())
            EXPECT_EQ(page.languageDropdown()->displayedText(), t.translate(l10n::followSystem));
        // So does the dashboard below.
        EXPECT_EQ(Localization::of(app->dashboard()).translate(l10n::capture), t.translate(l10n::capture));
    }
}

TEST_F(Settings, ChoosingAThemeChangesTheColoursAtOnceAndIsStored)
{
    SettingsScreen& page = open();
    // With no theme stored the application starts light, so the switch to dark below is a real
    // change.
    ASSERT_EQ(app->themeData(), ThemeManager::lightTheme());
    chooseEntry(page.themeDropdown(), 2);
    EXPECT_EQ(page.currentThemeMode(), ThemeMode::dark);
    // The target changes at once, while themeData() gets there only when the transition ends. Both
    // are checked, to show that the change started immediately and that it finished.
    EXPECT_EQ(app->targetTheme(), ThemeManager::darkTheme());
    EXPECT_TRUE(app->isThemeTransitionRunning()) << "the change is animated";
    EXPECT_TRUE(test::waitUntil([&] { return app->themeData() == ThemeManager::darkTheme(); }));
    EXPECT_EQ(QSettings().value(prefs::themeMode).toString(), "dark");
    // The page paints from the theme: legible light text on the dark background.
    const QImage shot = page.grab().toImage();
    // A pixel near the bottom left corner lies outside the centred column, so it shows plain
    // background. The picture is taken after the transition, because a blended colour in between
    // would not match.
    EXPECT_EQ(QColor(shot.pixel(2, shot.height() - 2)), ThemeManager::darkTheme().windowBackground);
    EXPECT_EQ(page.findChild<QLabel*>("SettingsTitle")->palette().color(QPalette::WindowText),
              ThemeManager::darkTheme().textLarge);

    chooseEntry(page.themeDropdown(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return app->themeData() == ThemeManager::lightTheme(); }));
    EXPECT_EQ(QSettings().value(prefs::themeMode).toString(), "light");
    chooseEntry(page.themeDropdown(), 0);
    // Choosing the system theme stores the word "system". That differs from the language, where
    // following the system removes the codes.
    EXPECT_EQ(QSettings().value(prefs::themeMode).toString(), "system");
}

TEST_F(Settings, AutoSaveSwitchesShowTheirFolderRows)
{
    SettingsScreen& page = open();
    // Both switches run through the same steps. Each row pairs a switch with its folder row and
    // its key, so a crossed connection between the two would show up.
    const struct {
        const char* name;
        ToggleSwitch* toggle;
        SaveFolderRow* row;
        const char* key;
        QString folder;
    } cases[] = {
        {"screenshots", page.screenshotAutoSaveSwitch(), page.screenshotFolderRow(), prefs::autoSaveScreenshot,
         home("Downloads/Kestrum")},
        {"recordings", page.recordingAutoSaveSwitch(), page.recordingFolderRow(), prefs::autoSaveRecording,
         home("Downloads/Kestrum")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.row->isShown());
        EXPECT_FALSE(c.row->chooseButton()->isVisibleTo(&page));
        QTest::mouseClick(c.toggle, Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return c.toggle->isChecked(); }));
        EXPECT_TRUE(QSettings().value(c.key).toBool());
        // isShown() is where the row is heading and changes with the switch; visibility() is how
        // far the fade has come, from 0.0 to 1.0. Directly after the click the first is already
        // true while the second is still below 1.0.
        EXPECT_TRUE(c.row->isShown());
        EXPECT_LT(c.row->visibility(), 1.0) << "the row fades in over " << SaveFolderRow::kFadeMs << " ms";
        EXPECT_TRUE(test::waitUntil([&] { return c.row->visibility() == 1.0; }));
        EXPECT_TRUE(c.row->chooseButton()->isVisibleTo(&page));
        EXPECT_EQ(c.row->path(), c.folder);

        // A path longer than the row is cut in the middle.
        c.row->setPath("/" + QString("very-long-folder-name/").repeated(40) + "end");
        // The folder name with its slash is 22 characters, so 40 of them with the leading slash
        // and "end" make 884, far more than the row can show. The wait gives the label time to lay
        // out the new text; U+2026 is the ellipsis.
        EXPECT_TRUE(test::waitUntil([&] { return c.row->pathLabel()->displayedText().contains(QChar(0x2026)); }));
        const QString shown = c.row->pathLabel()->displayedText();
        EXPECT_TRUE(shown.startsWith("/very-long") && shown.endsWith("end") && shown.contains(QChar(0x2026)))
            << shown.toStdString();
        c.row->setPath(c.folder);

        // Switched on with the mouse and off with the keyboard, so both ways of operating the
        // switch are covered.
        c.toggle->setFocus();
        QTest::keyClick(c.toggle, Qt::Key_Space);
        EXPECT_TRUE(test::waitUntil([&] { return !c.toggle->isChecked(); }));
        EXPECT_FALSE(QSettings().value(c.key).toBool());
        EXPECT_GT(c.row->visibility(), 0.0) << "and fades out";
        EXPECT_TRUE(test::waitUntil([&] { return c.row->visibility() == 0.0; }));
        // The button must be gone along with the row, or the Tab key would still stop at it.
        EXPECT_FALSE(c.row->chooseButton()->isVisibleTo(&page));
    }
}

TEST_F(Settings, ChosenFoldersAreStoredOnlyWhenUsable)
{
    // Stored beforehand so that the row is unfolded from the start and its button can be clicked.
    store(prefs::autoSaveScreenshot, true);
    SettingsScreen& page = open();
    ASSERT_TRUE(test::waitUntil([&] { return page.screenshotFolderRow()->visibility() == 1.0; }));
    QDir().mkpath(home("Shots"));
    // The folder really exists, so it is refused because of the host's denied list and not because
    // it is missing.
    QDir().mkpath(home("Locked"));
    host.denied << home("Locked");
    // The refused answers come first: they expect the key to be absent, and the usable folder at
    // the end stores it.
    const struct {
        const char* name;
        channel::Value answer;
        bool stored;
    } cases[] = {
        {"cancelled", nullptr, false},
        {"not writable", home("Locked"), false},
        {"usable", home("Shots"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Old notices are removed first, so that a notice seen below can only come from this
        // answer.
        app->noticeBar()->removeAll();
        // The answer has to be in place before the click, which sends the request.
        host.host.reply("selectFolder", c.answer);
        QTest::mouseClick(page.screenshotFolderRow()->chooseButton(), Qt::LeftButton);
        if (c.stored) {
            ASSERT_TRUE(test::waitUntil([&] { return page.screenshotFolder() == home("Shots"); }));
            EXPECT_EQ(QSettings().value(prefs::screenshotSavePath).toString(), home("Shots"));
            EXPECT_EQ(page.screenshotFolderRow()->path(), home("Shots"));
            ASSERT_TRUE(app->noticeBar()->current().has_value());
            EXPECT_EQ(*app->noticeBar()->current(),
                      (Notice{table(AppLocale::zhTW()).translate(l10n::screenshotSaveFolderUpdated),
                              NoticeKind::success}));
        } else {
            // That nothing happens can't be waited for directly. Instead the test waits until the
            // host was asked and no call is pending, then delivers the posted events; after that
            // the page has handled the answer, and whatever it was going to store would be there.
            ASSERT_TRUE(test::waitUntil([&] { return host.host.count("selectFolder") > 0; }));
            // The empty answer is back with the page by now.
            ASSERT_TRUE(test::waitUntil([] { return channel::Messenger::instance().pendingCallCount() == 0; }));
            test::deliverPostedEvents();
            EXPECT_FALSE(QSettings().contains(prefs::screenshotSavePath));
            EXPECT_EQ(page.screenshotFolder(), home("Downloads/Kestrum"));
            EXPECT_FALSE(app->noticeBar()->current().has_value()) << "no success notice";
        }
        // Starts the next row afresh, as the count of "selectFolder" calls is what shows that its
        // own request has arrived.
        host.host.clear();
        // A refused folder can leave this dialog open, where it could get in the way of the next
        // row's click.
        if (QWidget* dialog = visibleTopLevel("FolderPermissionDialog"))
            dialog->close();
    }

    // The recording folder has its own key and notice.
    QTest::mouseClick(page.recordingAutoSaveSwitch(), Qt::LeftButton);
    // The row has to finish fading in before its button is clicked.
    ASSERT_TRUE(test::waitUntil([&] { return page.recordingFolderRow()->visibility() == 1.0; }));
    // The same folder as for the screenshots, so only the key and the notice tell the two settings
    // apart.
    host.host.reply("selectFolder", home("Shots"));
    app->noticeBar()->removeAll();
    QTest::mouseClick(page.recordingFolderRow()->chooseButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return page.recordingFolder() == home("Shots"); }));
    EXPECT_EQ(QSettings().value(prefs::recordingSavePath).toString(), home("Shots"));
    ASSERT_TRUE(test::waitUntil([&] { return app->noticeBar()->current().has_value(); }));
    EXPECT_EQ(app->noticeBar()->current()->text,
              table(AppLocale::zhTW()).translate(l10n::recordingSaveFolderUpdated));
}

TEST_F(Settings, ClearDataAsksFirstThenResetsEverything)
{
    store(prefs::themeMode, "dark");
    store(prefs::followSystemLocale, false);
    store(prefs::languageCode, "en");
    store(prefs::countryCode, "US");
    store(prefs::autoSaveScreenshot, true);
    store(prefs::autoSaveRecording, true);
    // No check reads this one from the page; it is here to show that clearing also reaches keys
    // beyond those the page displays.
    store(prefs::countdownTime, 5);
    QDir().mkpath(home("Shots"));
    store(prefs::screenshotSavePath, home("Shots"));
    store(prefs::recordingSavePath, home("Shots"));
    SettingsScreen& page = open();
    // The stored language and theme must have taken effect first, otherwise the return to the
    // defaults below would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return app->appLocale() == AppLocale::enUS(); }));
    ASSERT_TRUE(test::waitUntil([&] { return app->themeData() == ThemeManager::darkTheme(); }));
    ASSERT_EQ(page.screenshotFolder(), home("Shots"));
    // Taken after opening, because the page may store something of its own while it loads.
    const QStringList keys = QSettings().allKeys();

    // Cancel changes nothing.
    QImage dialogLook;
    answerClearData(false, &dialogLook);
    QTest::mouseClick(page.clearDataButton(), Qt::LeftButton);
    // The click returns while the dialog is still open, so its appearance and its closing are seen
    // as two separate steps. Checking only that it is gone would also pass if it had never
    // appeared.
    ASSERT_TRUE(test::waitUntil([] { return visibleTopLevel("ClearDataDialog") != nullptr; }));
    ASSERT_TRUE(test::waitUntil([] { return visibleTopLevel("ClearDataDialog") == nullptr; }));
    test::letTimePass(100);  // a wipe after the cancel would have started by now
    EXPECT_EQ(QSettings().allKeys(), keys);
    EXPECT_EQ(page.currentThemeMode(), ThemeMode::dark);
    EXPECT_FALSE(app->noticeBar()->current().has_value());
    // "Clear Data" is the red button, on the dark theme's dialog.
    int red = 0;
    for (int y = 0; y < dialogLook.height(); ++y)
        for (int x = 0; x < dialogLook.width(); ++x)
            red += dialogLook.pixel(x, y) == IconTextButton::kDangerColor ? 1 : 0;
    EXPECT_GT(red, 500);
    EXPECT_EQ(QColor(dialogLook.pixel(2, 2)), ThemeManager::darkTheme().windowBackground);

    answerClearData(true);
    QTest::mouseClick(page.clearDataButton(), Qt::LeftButton);
    // The load count was already 4 before the click, so it says nothing alone. The screenshot
    // switch going off shows that the wipe has reached the page, and the count shows that the
    // loads are complete.
    ASSERT_TRUE(test::waitUntil([&] { return !page.screenshotAutoSave() && page.loadsFinished() == 4; }));
    EXPECT_EQ(page.currentThemeMode(), ThemeMode::system);
    EXPECT_TRUE(page.followsSystemLocale());
    EXPECT_EQ(page.currentLocale(), AppLocale::zhTW());
    EXPECT_FALSE(page.recordingAutoSave());
    EXPECT_FALSE(page.screenshotAutoSaveSwitch()->isChecked());
    // The cleared paths fall back to the default folder, as on a first start.
    EXPECT_EQ(page.screenshotFolder(), home("Downloads/Kestrum"));
    EXPECT_EQ(page.recordingFolder(), home("Downloads/Kestrum"));
    EXPECT_TRUE(test::waitUntil([&] { return app->appLocale() == AppLocale::zhTW(); }));
    EXPECT_TRUE(test::waitUntil([&] { return app->themeData() == ThemeManager::lightTheme(); }));
    EXPECT_EQ(app->themeMode(), ThemeMode::system);
    ASSERT_TRUE(app->noticeBar()->current().has_value());
    // In the language the application returns to.
    EXPECT_EQ(*app->noticeBar()->current(),
              (Notice{table(AppLocale::zhTW()).translate(l10n::preferencesCleared), NoticeKind::success}));
    // Only what the page itself resolved or stored is back; the rest is gone.
    EXPECT_FALSE(QSettings().contains(prefs::countdownTime));
    // The page shows the system theme because the key is missing, not because "system" was stored.
    EXPECT_FALSE(QSettings().contains(prefs::themeMode));
}

TEST_F(Settings, EscapeAndTheBackButtonReturnToTheDashboard)
{
    // A pointer and not a reference, because leaving the page ends its use here and the page
    // opened next has to be looked up again.
    SettingsScreen* page = &open();
    EXPECT_EQ(page->backButton()->accessibleName(), table(AppLocale::zhTW()).translate(l10n::back));
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    // Depth 1 is the dashboard alone; with the settings on top it is 2.
    EXPECT_EQ(app->pages()->depth(), 1);

    app->dashboard()->_openSettings();
    page = qobject_cast<SettingsScreen*>(app->pages()->top());
    ASSERT_NE(page, nullptr);
    // Escape in an open menu closes the menu, not the page.
    page->languageDropdown()->setFocus();
    QTest::keyClick(page->languageDropdown(), Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return page->languageDropdown()->menu() != nullptr; }));
    QTest::keyClick(page->languageDropdown()->menu(), Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return !page->languageDropdown()->isOpen(); }));
    // Still 2: the menu used up the Escape key, and the page below it didn't react.
    EXPECT_EQ(app->pages()->depth(), 2);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    EXPECT_EQ(app->pages()->depth(), 1);
    EXPECT_EQ(app->pages()->currentWidget(), app->dashboard());
}

TEST_F(Settings, EveryControlIsReachedFromTheKeyboard)
{
    SettingsScreen& page = open();
    // focusWidget() reports the focus of the active window, so without this it could be null and
    // press() would fail.
    QApplication::setActiveWindow(app.get());
    page.setFocus();
    // Sends each key to whichever widget has the focus at that moment, so Down reaches the menu
    // that Space has just opened. Posted events are delivered after each key, because the next one
    // depends on where the focus has moved. A failed ASSERT leaves only the lambda.
    const auto press = [](Qt::Key key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClick(focus, key);
            test::deliverPostedEvents();
        }
    };
    const auto focused = [] { return QApplication::focusWidget(); };

    // The order a keyboard user meets the controls in, each with its name.
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), page.backButton());
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), page.languageDropdown());
    press(Qt::Key_Space);
    // Three Downs reach the third entry, as chooseEntry() does for index 2: Simplified Chinese
    // here, and dark in the theme menu below.
    press(Qt::Key_Down, 3);
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return app->appLocale() == AppLocale::zhCN(); }));
    EXPECT_EQ(focused(), page.languageDropdown()) << "the focus comes back from the menu";
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), page.themeDropdown());
    press(Qt::Key_Space);
    press(Qt::Key_Down, 3);
    press(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([] { return QSettings().value(prefs::themeMode).toString() == "dark"; }));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), page.autoCopySwitch());
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), page.screenshotAutoSaveSwitch());
    press(Qt::Key_Space);
    EXPECT_TRUE(test::waitUntil([] { return QSettings().value(prefs::autoSaveScreenshot).toBool(); }));
    // Tab must find the row's button, so the fade has to be over first.
    ASSERT_TRUE(test::waitUntil([&] { return page.screenshotFolderRow()->visibility() == 1.0; }));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), page.screenshotFolderRow()->chooseButton());
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), page.recordingAutoSaveSwitch());
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), page.clearDataButton()) << "a folded row is skipped";

    // Simplified Chinese was chosen above, so the names are expected in that language.
    const Localization zh = table(AppLocale::zhCN());
    // The casts give the list one element type; with mixed pointer types it could not be deduced.
    for (QWidget* control : {static_cast<QWidget*>(page.backButton()), static_cast<QWidget*>(page.languageDropdown()),
                             static_cast<QWidget*>(page.themeDropdown()), static_cast<QWidget*>(page.autoCopySwitch()),
                             static_cast<QWidget*>(page.screenshotAutoSaveSwitch()),
                             static_cast<QWidget*>(page.screenshotFolderRow()->chooseButton()),
                             static_cast<QWidget*>(page.clearDataButton())})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    EXPECT_EQ(page.languageDropdown()->accessibleName(), zh.translate(l10n::language));
    EXPECT_EQ(page.autoCopySwitch()->accessibleName(), zh.translate(l10n::autoCopyToClipboard));

    // The focus is on a button inside the page, so Escape must close the page from there as well.
    press(Qt::Key_Escape);
    EXPECT_EQ(app->pages()->depth(), 1);
}
