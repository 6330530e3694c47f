/*
 * Tests MyApp as the root of the window: the theme and language it starts with, how a change of
 * either reaches palettes, fonts, texts, tooltips and pages, and how a reset reads both back.
 * Where a test needs preferences, it writes them through QSettings before it constructs MyApp,
 * which picks them up on start. Theme and language settle through the event loop, so checks often
 * wait for a condition before they compare. The application palette and the settings belong to the
 * whole process, not to one MyApp, which is why the fixture resets around each test.
 */
#include "core/localization/localization_keys.h"
#include "core/services/preference_keys.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/dashboard/widgets/content_area.h"
#include "features/dashboard/widgets/instructions_view.h"
#include "core/theme/theme_manager.h"
#include "my_app.h"
#include "page_stack.h"
#include "permissions_host.h"
#include "support/qt_wait.h"
#include "test_home.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QGlyphRun>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QToolTip>
#include <QFontInfo>
#include <QLabel>
#include <QSettings>

#include <gtest/gtest.h>

using namespace kestrum;
using namespace kestrum::app;
using test::runTask;
using test::TestHome;

namespace {

// Holds no MyApp of its own: a test constructs one locally, after it has stored its preferences,
// and the window is gone again before TearDown runs.
class AppRoot : public ::testing::Test {
protected:
    void SetUp() override { TestHome::reset(); }
    void TearDown() override
    {
        // A palette set on QApplication outlives the window. Without this a dark desktop from one
        // test would make the next one start dark in system mode.
        QApplication::setPalette(QPalette());
        TestHome::reset();
    }

    // Has to run before the MyApp that should see the value. The sync writes the value out at once
    // instead of leaving it to the event loop.
    static void store(const char* key, const QVariant& value)
    {
        QSettings settings;
        settings.setValue(key, value);
        settings.sync();
    }
    static QString instructions(const MyApp& app)
    {
        return app.dashboard()->contentArea()->instructionsView()->instructionTextShown();
    }
    // Builds the wanted text from a table loaded separately from the window's, so a window that
    // shows the wrong language cannot agree with itself. "rectangle" is the capture mode of a
    // start with nothing stored.
    static QString expectedInstructions(const AppLocale& locale)
    {
        Localization table;
        table.loadTable(locale);
        return instructionText(table, captureInstruction("rectangle"));
    }

    // As a fixture member it is constructed before SetUp and destroyed after TearDown, so it is
    // there for the whole life of a test's window.
    test::PermissionsHost host;
};

// Sets just the two roles that tell dark from light, a window colour of 30 under a text colour of
// 230; the others keep their defaults.
QPalette darkDesktop()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(30, 30, 30));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    return p;
}

}  // namespace

// The theme is checked straight after construction, while the language is waited for, because its
// table loads asynchronously. A Hong Kong system locale has to end at the Traditional Chinese
// table, zh_TW.
TEST_F(AppRoot, StartsInTheSystemThemeAndTheSystemLanguage)
{
    MyApp app;
    EXPECT_EQ(app.objectName(), "MyApp");
    EXPECT_EQ(app.windowTitle(), "Kestrum");
    EXPECT_EQ(app.themeMode(), ThemeMode::system);
    EXPECT_EQ(app.targetTheme(), ThemeManager::lightTheme()) << "the offscreen desktop is light";
    // This process's system locale is zh_HK.
    ASSERT_TRUE(test::waitUntil([&] { return app.appLocale() == AppLocale::zhTW(); }));
    EXPECT_EQ(instructions(app), expectedInstructions(AppLocale::zhTW()));
    EXPECT_EQ(app.locale(), QLocale("zh_TW"));
    EXPECT_EQ(app.pages()->depth(), 1);
    EXPECT_EQ(app.pages()->currentWidget(), app.dashboard());
}

TEST_F(AppRoot, ShowsTheSavedThemeAndLanguage)
{
    store(prefs::themeMode, "dark");
    // With this off, the stored pair zh and CN decides. The system locale would lead to zh_TW
    // instead, so the zh_CN result shows that the pair was used.
    store(prefs::followSystemLocale, false);
    store(prefs::languageCode, "zh");
    store(prefs::countryCode, "CN");
    MyApp app;
    ASSERT_TRUE(test::waitUntil([&] { return app.themeData() == ThemeManager::darkTheme(); }));
    ASSERT_TRUE(test::waitUntil([&] { return app.appLocale() == AppLocale::zhCN(); }));
    // fromRgba reads alpha first: 0xFF1E1E2E is opaque with red 30, green 30 and blue 46.
    EXPECT_EQ(app.palette().color(QPalette::Window), QColor::fromRgba(0xFF1E1E2E));
    EXPECT_EQ(app.palette().color(QPalette::WindowText), QColor::fromRgba(0xFFE5E7EB));
    EXPECT_EQ(app.palette().color(QPalette::Highlight), QColor::fromRgba(0xFF3B82F6));
    EXPECT_EQ(instructions(app), expectedInstructions(AppLocale::zhCN()));
    EXPECT_EQ(Localization::of(app.dashboard()).translate(l10n::settings), "设置");
}

TEST_F(AppRoot, TextsUseInterWithTheCjkFaceOfTheLanguage)
{
    MyApp app;
    app.setLocale(AppLocale::enUS());
    ASSERT_TRUE(test::waitUntil([&] { return app.appLocale() == AppLocale::enUS(); }));
    // QFontInfo names the family the font system really picked, whereas families() below lists
    // what was asked for. The check fails if Inter is not available, even when the request is
    // right.
    EXPECT_EQ(QFontInfo(app.dashboard()->font()).family(), "Inter");
    EXPECT_EQ(app.font().families(), QStringList({"Inter", "Noto Sans CJK SC"}));
    app.setLocale(AppLocale::zhTW());
    EXPECT_EQ(app.font().families(), QStringList({"Inter", "Noto Sans CJK TC"}));
}

TEST_F(AppRoot, ThemeChangesAreAnimated)
{
    MyApp app;
    // The window has to begin light, or the switch to dark would have nothing to animate.
    ASSERT_EQ(app.themeData(), ThemeManager::lightTheme());
    app.setThemeMode(ThemeMode::dark);
    EXPECT_EQ(app.targetTheme(), ThemeManager::darkTheme());
    EXPECT_TRUE(app.isThemeTransitionRunning());
    // No event has been processed since setThemeMode, so the target is already dark while the
    // colours on show are not.
    EXPECT_NE(app.themeData(), ThemeManager::darkTheme()) << "the colours move over " << MyApp::kThemeAnimationMs
                                                           << " ms";
    ASSERT_TRUE(test::waitUntil([&] { return !app.isThemeTransitionRunning(); }));
    EXPECT_EQ(app.themeData(), ThemeManager::darkTheme());
    EXPECT_EQ(app.palette().color(QPalette::Window), QColor::fromRgba(0xFF1E1E2E));
    EXPECT_EQ(app.palette().color(QPalette::Base), QColor::fromRgba(0xFF272736));
    // setThemeMode only changes the root; storing is the caller's business.
    EXPECT_FALSE(QSettings().contains(prefs::themeMode));

    // Half way, every colour is half way.
    const ThemeData half = ThemeData::lerp(ThemeManager::lightTheme(), ThemeManager::darkTheme(), 0.5);
    const QColor light = ThemeManager::lightTheme().windowBackground, dark = ThemeManager::darkTheme().windowBackground;
    // The tolerance covers rounding: channels of 30 and 245 average 137.5, which a whole-number
    // channel can only meet as 137 or 138.
    EXPECT_NEAR(half.windowBackground.red(), (light.red() + dark.red()) / 2.0, 1);
    EXPECT_NEAR(half.textLarge.blue(),
                (ThemeManager::lightTheme().textLarge.blue() + ThemeManager::darkTheme().textLarge.blue()) / 2.0, 1);
    // The end of the blend has to be exactly the dark theme, since tests compare themeData() with
    // it for equality once the animation is over.
    EXPECT_EQ(ThemeData::lerp(ThemeManager::lightTheme(), ThemeManager::darkTheme(), 1), ThemeManager::darkTheme());
}

TEST_F(AppRoot, SystemModeFollowsTheDesktopAndAChosenModeDoesNot)
{
    MyApp app;
    QApplication::setPalette(darkDesktop());
    ASSERT_TRUE(test::waitUntil([&] { return app.themeData() == ThemeManager::darkTheme(); }));

    app.setThemeMode(ThemeMode::light);
    ASSERT_TRUE(test::waitUntil([&] { return app.themeData() == ThemeManager::lightTheme(); }));
    // Going through the default palette makes the dark one a real change again; setting the same
    // dark palette twice might go unnoticed and prove nothing.
    QApplication::setPalette(QPalette());
    QApplication::setPalette(darkDesktop());
    // The theme is light already, so waiting for that condition would succeed at once. Only
    // letting a full animation pass shows that no change was started.
    test::letTimePass(MyApp::kThemeAnimationMs + 100);  // a change of theme would have run
    EXPECT_EQ(app.themeData(), ThemeManager::lightTheme());

    // A stored "light" wins over a dark desktop from the start.
    store(prefs::themeMode, "light");
    // The desktop is still dark here, so a light theme can only come from the stored mode.
    MyApp restarted;
    EXPECT_TRUE(test::waitUntil([&] { return restarted.themeData() == ThemeManager::lightTheme(); }));
    EXPECT_EQ(restarted.themeMode(), ThemeMode::light);
}

TEST_F(AppRoot, LocaleChangesReachEveryScreenAtOnce)
{
    MyApp app;
    // With the settings open over the dashboard there are two pages, and a language change has to
    // reach the covered one as well as the one on top.
    app.dashboard()->_openSettings();
    QWidget* settings = app.pages()->top();
    // English comes first and last, so a language that was already shown is also switched back to.
    for (const AppLocale& locale : {AppLocale::enUS(), AppLocale::zhCN(), AppLocale::zhTW(), AppLocale::enUS()}) {
        app.setLocale(locale);
        ASSERT_TRUE(test::waitUntil([&] { return app.localization().translate(l10n::settings) != "settings"; }));
        Localization table;
        table.loadTable(locale);
        // The lookup starts from the page, not from the root, and so checks that the page finds
        // the window's current table.
        EXPECT_EQ(Localization::of(settings).translate(l10n::settings), table.translate(l10n::settings));
        EXPECT_EQ(settings->findChild<QLabel*>("SettingsTitle")->text(), table.translate(l10n::settings));
        EXPECT_EQ(instructions(app), expectedInstructions(locale));
    }
    // After the application's own tables come the toolkit's texts for its standard controls.
    app.setLocale(AppLocale::zhCN());
    // QPlatformTheme is a translation context of Qt itself, so this text comes from an installed
    // translator and not from the application's tables.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "取消");
    app.setLocale(AppLocale::enUS());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    // The preferences are the caller's business.
    EXPECT_FALSE(QSettings().contains(prefs::languageCode));
}

TEST_F(AppRoot, ResetReloadsThemeAndLanguageFromTheStore)
{
    store(prefs::themeMode, "dark");
    store(prefs::followSystemLocale, false);
    store(prefs::languageCode, "en");
    store(prefs::countryCode, "US");
    MyApp app;
    // Both stored choices must have taken effect first; otherwise the values after the reset could
    // be those of an unfinished start.
    ASSERT_TRUE(test::waitUntil([&] { return app.themeMode() == ThemeMode::dark; }));
    ASSERT_TRUE(test::waitUntil([&] { return app.appLocale() == AppLocale::enUS(); }));

    // The order matters: resetAppState reads the store again, so clearing it afterwards would
    // bring back dark and English.
    runTask(MyApp::clearAllPreferences());
    runTask(app.resetAppState());
    EXPECT_EQ(app.themeMode(), ThemeMode::system);
    EXPECT_EQ(app.appLocale(), AppLocale::zhTW());
    // The root's own values are settled when the task ends, while the text on the screen is given
    // time to follow.
    EXPECT_TRUE(test::waitUntil([&] { return instructions(app) == expectedInstructions(AppLocale::zhTW()); }));
}

// The search includes the widget it starts from, so the root finds itself. A widget outside the
// window, or no widget at all, gives null.
TEST_F(AppRoot, OfFindsTheRootAboveAScreen)
{
    MyApp app;
    EXPECT_EQ(MyApp::of(app.dashboard()), &app);
    EXPECT_EQ(MyApp::of(app.dashboard()->contentArea()), &app);
    EXPECT_EQ(MyApp::of(&app), &app);
    QWidget elsewhere;
    EXPECT_EQ(MyApp::of(&elsewhere), nullptr);
    EXPECT_EQ(MyApp::of(nullptr), nullptr);
}

namespace {

// The families whose glyphs draw `text` in `font`.
QStringList glyphFamilies(const QString& text, const QFont& font)
{
    // Glyph runs exist only for lines that have been laid out, hence the one line created here.
    // Each run has a single font, so text drawn from two faces yields at least two entries, and a
    // one-entry result means one face drew it all.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families << run.rawFont().familyName();
    return families;
}

// QTipLabel is a private class of Qt, so it can be recognised by name only. The visibility check
// matters because a hidden tooltip can linger until it is deleted.
QWidget* shownTooltip()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("QTipLabel") && w->isVisible())
            return w;
    }
    return nullptr;
}

}  // namespace

TEST_F(AppRoot, EveryWindowTakesTheCjkFaceAndTextLanguageOfTheLanguage)
{
    // Simplified Chinese appears twice, so the last round checks that switching back replaces the
    // Traditional face again.
    const struct {
        AppLocale locale;
        const char* face;
    } cases[] = {{AppLocale::zhCN(), "Noto Sans CJK SC"},
                 {AppLocale::zhTW(), "Noto Sans CJK TC"},
                 {AppLocale::zhCN(), "Noto Sans CJK SC"}};
    MyApp app;
    for (const auto& c : cases) {
        app.setLocale(c.locale);
        // The table arrives a moment later, and with it the fonts and the text language.
        ASSERT_TRUE(test::waitUntil([&] { return QLocale().name() == c.locale.name(); }));
        // Tooltips and other windows of their own use the application's font.
        for (const QFont& font : {app.font(), QApplication::font(), QToolTip::font()})
            EXPECT_EQ(font.families(), QStringList({"Inter", c.face})) << c.locale.name().toStdString();
        // The glyph forms of the language are drawn, after a switch as at the start.
        EXPECT_EQ(glyphFamilies(QString::fromUtf8("\u78ba\u8a8d\uff0c"), app.font()), QStringList{c.face})
            << c.locale.name().toStdString();
    }
    // QLocale() is the default of the process and outlives this window, so the test leaves it on
    // English.
    app.setLocale(AppLocale::enUS());
    ASSERT_TRUE(test::waitUntil([&] { return QLocale().name() == "en_US"; }));
}

TEST_F(AppRoot, TooltipsWearTheTheme)
{
    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        store(prefs::themeMode, mode);
        MyApp app;
        app.show();
        const ThemeData& wanted = QLatin1String(mode) == "dark" ? ThemeManager::darkTheme() : ThemeManager::lightTheme();
        ASSERT_TRUE(test::waitUntil([&] { return app.themeData() == wanted; }));
        // Shown long enough to be looked at; a tooltip deletes itself once hidden.
        QToolTip::showText(app.mapToGlobal(QPoint(40, 40)), QStringLiteral("Capture"), &app, QRect(), 60000);
        // The tooltip can delete itself, and the guarded pointer then turns null instead of
        // dangling.
        QPointer<QWidget> tip;
        ASSERT_TRUE(test::waitUntil([&] { return (tip = shownTooltip()) != nullptr; }));
        ASSERT_TRUE(tip);
        tip->ensurePolished();
        EXPECT_EQ(QFontInfo(tip->font()).family(), "Inter");
        const QImage look = tip->grab().toImage();
        // Inside the border, beside the text: the theme's card colour.
        EXPECT_EQ(QColor(look.pixel(3, look.height() / 2)).rgb(), wanted.card.rgb());
        EXPECT_EQ(tip->palette().color(QPalette::WindowText).rgb(), wanted.textLarge.rgb());
        QToolTip::hideText();
        // The next round looks for any visible tooltip, so this one must be gone first or its old
        // colours would be measured.
        ASSERT_TRUE(test::waitUntil([&] { return !shownTooltip(); }));
    }
}

TEST_F(AppRoot, EveryControlOfTheMainWindowHasANameAndAFocusRing)
{
    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        store(prefs::themeMode, mode);
        MyApp app;
        app.resize(1400, 700);
        app.show();
        app.activateWindow();
        // A widget reports focus only while its window is active, so the hasFocus checks below
        // depend on this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
        for (const char* tab : {"capture", "record"}) {
            SCOPED_TRACE(tab);
            app.dashboard()->_switchTab(QString::fromLatin1(tab));
            // Switching the tab can replace widgets; pending events are delivered before the list
            // of children is taken.
            test::deliverPostedEvents();
            int controls = 0;
            for (QWidget* w : app.findChildren<QWidget*>()) {
                // Leaves controls a keyboard user can reach: visible within the window, accepting
                // Tab, and not handing their focus to another widget.
                if (!w->isVisibleTo(&app) || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
                    continue;
                ++controls;
                const std::string what = w->metaObject()->className() + std::string(" ") + w->objectName().toStdString();
                QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
                ASSERT_NE(iface, nullptr) << what;
                EXPECT_FALSE(iface->text(QAccessible::Name).trimmed().isEmpty()) << what;
                // Keyboard focus shows.
                w->clearFocus();
                test::deliverPostedEvents();
                // The picture without focus is the baseline. Any difference after focusing counts
                // as a ring, and the wait below allows for one that is painted late.
                const QImage unfocused = w->grab().toImage();
                w->setFocus(Qt::TabFocusReason);
                test::deliverPostedEvents();
                EXPECT_TRUE(w->hasFocus()) << what;
                EXPECT_TRUE(test::waitUntil([&] { return w->grab().toImage() != unfocused; }))
                    << "no visible focus ring on " << what;
            }
            // Guards against passing on an empty list, when the filter above has skipped
            // everything.
            EXPECT_GE(controls, 4);
        }
    }
}
