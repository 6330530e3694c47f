// Sessions that give programs no global keys: the registrar that says so, the
// service's one log line, and the settings section with the commands to bind.
#include "support/log_capture.h"
#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/services/hotkey_service.h"
#include "features/settings/keyboard_shortcuts_panel.h"
#include "features/settings/settings_screen.h"
#include "host/runner/command_line.h"
#include "platform/hotkeys/fake_hotkey_registrar.h"
#include "platform/hotkeys/unavailable_hotkey_registrar.h"
#include "support/qt_wait.h"

#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

namespace kestrum::test {
namespace {

using app::HotkeyService;
using app::KeyboardShortcutsPanel;
using app::SettingsScreen;
using platform::FakeHotkeyRegistrar;
using platform::KeyCombination;
using platform::UnavailableHotkeyRegistrar;

// Qt calls the Super key Meta, so this pair is what toString writes as "Super+Shift".
constexpr Qt::KeyboardModifiers kSuperShift = Qt::MetaModifier | Qt::ShiftModifier;
// Taken from the registrar's own constant, so the tests compare with the text in use and not with
// a copy of it.
const QString kNoGlobalShortcuts = QString::fromLatin1(UnavailableHotkeyRegistrar::kNoGlobalShortcuts);

TEST(UnavailableHotkeyRegistrar, SaysWhyAndRefusesEveryCombinationWithThatReason)
{
    // The second reason is there to catch a registrar that ignores its argument and reports the
    // stock text: such a one would pass the first round only.
    for (const QString& reason : {kNoGlobalShortcuts, QStringLiteral("Global hotkeys need an X11 session")}) {
        SCOPED_TRACE(reason.toStdString());
        UnavailableHotkeyRegistrar registrar(reason);
        EXPECT_FALSE(registrar.availability().global);
        EXPECT_EQ(registrar.availability().reason, reason);
        for (Qt::Key key : {Qt::Key_S, Qt::Key_1, Qt::Key_E}) {
            // The refusal depends on nothing in the combination: three different keys must all get
            // the availability's reason, word for word.
            const auto status = registrar.registerHotkey(QStringLiteral("id"), {key, kSuperShift});
            ASSERT_FALSE(status);
            EXPECT_EQ(status.error().message, reason);
        }
        // Nothing to release; the calls are harmless.
        registrar.unregisterHotkey(QStringLiteral("id"));
        registrar.unregisterAll();
    }
}

TEST(HotkeyService, WithoutGlobalHotkeysItLogsOneLineAndKeepsTheInAppKeys)
{
    auto registrar = std::make_shared<FakeHotkeyRegistrar>();
    // The two values are whether global keys work and the reason. They are set before the service
    // is built, because the service is asked for them right after construction.
    registrar->setAvailability({false, kNoGlobalShortcuts});
    HotkeyService service(registrar);
    EXPECT_FALSE(service.globalHotkeysAvailable());
    EXPECT_EQ(service.hotkeyAvailability().reason, kNoGlobalShortcuts);

    // Capture starts once the service exists, so the single line counted below has to come from
    // initialize or dispose.
    LogCapture log;
    // Two full rounds show that the message is given once per service and not once per start:
    // logging it in each initialize would make the count 2. The service still counts as
    // initialized with nothing registered, so missing global keys are a normal start and not a
    // failure.
    for (int round = 0; round < 2; ++round) {
        runTask(service.initialize());
        EXPECT_TRUE(service.isInitialized());
        EXPECT_TRUE(registrar->registered().empty());
        runTask(service.dispose());
    }
    // count compares whole lines, so the log line must be this prefix plus the full reason, with
    // nothing before or after it.
    const QString line = QStringLiteral("HotkeyService: global hotkeys unavailable: ") + kNoGlobalShortcuts;
    EXPECT_EQ(log.lines().count(line), 1) << log.lines().join('\n').toStdString();
    // Having no global keys is neither an error nor a success, so both of the usual closing lines
    // of initialize must be absent.
    for (const QString& other : log.lines()) {
        EXPECT_FALSE(other.startsWith("HotkeyService: Error initializing hotkeys")) << other.toStdString();
        EXPECT_NE(other, "HotkeyService: All hotkeys registered successfully");
    }

    // Where they are available, nothing is said about it.
    auto available = std::make_shared<FakeHotkeyRegistrar>();
    HotkeyService normal(available);
    EXPECT_TRUE(normal.globalHotkeysAvailable());
    // The capture still holds the first service's line. Looking only at what comes after this
    // position keeps that line from failing the check on the second service.
    const qsizetype before = log.lines().size();
    runTask(normal.initialize());
    for (const QString& later : log.lines().mid(before))
        EXPECT_FALSE(later.startsWith("HotkeyService: global hotkeys unavailable")) << later.toStdString();
    // Shows that this service did register its keys, so the silence above does not come from an
    // initialize that did nothing.
    EXPECT_EQ(available->registered().size(), 7u);
}

TEST(HotkeyService, EachSystemCombinationHasACommandLineThatDoesTheSame)
{
    // Row i is compared with binding i, so the order is part of the check, and a new or moved
    // binding needs its row in the same place. The empty target of stop is what the parser must
    // leave when the command names none.
    const struct {
        const char* command;
        const char* keys;
        host::CommandLine::Command parsed;
        const char* target;
    } expected[] = {
        {"kestrum capture area", "Super+Shift+S", host::CommandLine::Command::capture, "area"},
        {"kestrum capture display", "Super+Shift+1", host::CommandLine::Command::capture, "display"},
        {"kestrum capture window", "Super+Shift+2", host::CommandLine::Command::capture, "window"},
        {"kestrum record window", "Super+Shift+R", host::CommandLine::Command::record, "window"},
        {"kestrum record area", "Super+Shift+A", host::CommandLine::Command::record, "area"},
        {"kestrum record display", "Super+Shift+F", host::CommandLine::Command::record, "display"},
        {"kestrum stop", "Super+Shift+E", host::CommandLine::Command::stop, ""},
    };
    const std::vector<HotkeyService::CommandBinding> bindings = HotkeyService::commandBindings();
    ASSERT_EQ(bindings.size(), std::size(expected));
    for (size_t i = 0; i < bindings.size(); ++i) {
        SCOPED_TRACE(expected[i].command);
        EXPECT_EQ(bindings[i].command, expected[i].command);
        EXPECT_EQ(bindings[i].keys.toString(), expected[i].keys);
        // Drops the program name, which the parser is not given: "kestrum capture area" becomes
        // "capture" and "area", and "kestrum stop" becomes "stop" alone.
        const QStringList arguments = bindings[i].command.split(' ').mid(1);
        const host::ParsedCommandLine parsed = host::parseCommandLine(arguments, QDir::tempPath());
        // The parsed line is optional and is dereferenced below, so a command the parser rejects
        // ends the test here with the parser's own message.
        ASSERT_TRUE(parsed.line.has_value()) << parsed.error.toStdString();
        EXPECT_EQ(parsed.line->command, expected[i].parsed);
        EXPECT_EQ(parsed.line->target, expected[i].target);
    }
}

// The settings page over a fake registrar's answer, everything loaded.
std::unique_ptr<SettingsScreen> openSettings(const FakeHotkeyRegistrar& registrar)
{
    // The page is given the answer at construction, so a test has to call setAvailability before
    // it calls this helper.
    auto page = std::make_unique<SettingsScreen>(registrar.availability());
    page->resize(700, 900);
    page->show();
    // Googletest's ASSERT macros need a function that returns void. If the four loads do not
    // finish, the test is marked as failed but still gets its page.
    EXPECT_TRUE(waitUntil([&] { return page->loadsFinished() == 4; }));
    return page;
}

TEST(SettingsKeyboardShortcuts, ShownOnlyWhereGlobalHotkeysAreUnavailable)
{
    FakeHotkeyRegistrar available;
    auto page = openSettings(available);
    EXPECT_FALSE(page->shortcutsTitle()->isVisibleTo(page.get()));
    EXPECT_FALSE(page->shortcutsPanel()->isVisibleTo(page.get()));
    // Destroys the first page before the second is built; the assignment below would otherwise
    // keep both alive while openSettings runs.
    page.reset();

    FakeHotkeyRegistrar unavailable;
    unavailable.setAvailability({false, kNoGlobalShortcuts});
    page = openSettings(unavailable);
    EXPECT_TRUE(page->shortcutsTitle()->isVisibleTo(page.get()));
    KeyboardShortcutsPanel* panel = page->shortcutsPanel();
    ASSERT_TRUE(panel->isVisibleTo(page.get()));
    // The reason is the translated explanation itself: no second line.
    EXPECT_FALSE(panel->detailLabel()->isVisibleTo(page.get()));
    const auto bindings = HotkeyService::commandBindings();
    ASSERT_EQ(panel->rows().size(), bindings.size());
    for (size_t i = 0; i < bindings.size(); ++i) {
        const auto [command, keys] = panel->rows()[i];
        EXPECT_EQ(command->text(), bindings[i].command);
        EXPECT_EQ(keys->text(), bindings[i].keys.toString());
        EXPECT_TRUE(command->isVisibleTo(page.get()));
    }
    // The search also finds hidden labels, such as the detail line here. Only the visible ones
    // need an accessible name, but the focus rule holds for the hidden ones too.
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (label->isVisibleTo(page.get())) {
            EXPECT_FALSE(label->accessibleName().isEmpty()) << label->text().toStdString();
        }
        // Labels only: nothing here takes the keyboard focus.
        EXPECT_EQ(label->focusPolicy() & Qt::TabFocus, 0) << label->text().toStdString();
    }
}

TEST(SettingsKeyboardShortcuts, TheExplanationInEachLanguageAndAnotherReasonBelowIt)
{
    const struct {
        app::AppLocale locale;
        const char* explanation;
        const char* heading;
    } cases[] = {
        {app::AppLocale::enUS(), "This desktop does not offer global shortcuts to applications; bind Kestrum's "
                                 "commands in its keyboard settings", "Command"},
        {app::AppLocale::zhCN(), "此桌面不向应用程序提供全局快捷键；请在桌面的键盘设置中绑定 Kestrum 的命令", "命令"},
        {app::AppLocale::zhTW(), "此桌面不提供應用程式全域快速鍵；請在桌面的鍵盤設定中綁定 Kestrum 的指令", "指令"},
    };
    // One panel goes through the three languages in turn, so each retranslate has to replace the
    // text left by the language before it.
    KeyboardShortcutsPanel panel(HotkeyService::commandBindings());
    panel.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        app::Localization texts;
        ASSERT_TRUE(texts.loadTable(c.locale));
        // The reason stays the same English text in each language. The panel must treat it as
        // already told by the translated explanation and keep the detail line hidden.
        panel.retranslate(texts, kNoGlobalShortcuts);
        EXPECT_EQ(panel.explanationLabel()->text(), QString::fromUtf8(c.explanation));
        EXPECT_EQ(panel.explanationLabel()->accessibleName(), QString::fromUtf8(c.explanation));
        EXPECT_FALSE(panel.detailLabel()->isVisible());
        EXPECT_TRUE(panel.findChildren<QLabel*>().size() > 0);
        // The heading is looked for among all the labels by its whole text. The Chinese
        // explanations contain the heading's word as well, but being longer they do not match.
        bool headingFound = false;
        for (QLabel* label : panel.findChildren<QLabel*>())
            headingFound = headingFound || label->text() == QString::fromUtf8(c.heading);
        EXPECT_TRUE(headingFound);
    }
    // The English table's text is the registrar's reason, word for word.
    app::Localization english;
    ASSERT_TRUE(english.loadTable(app::AppLocale::enUS()));
    // Ties the two copies of the sentence together: rewording the constant or the English table
    // alone fails here.
    EXPECT_EQ(english.translate(app::l10n::globalShortcutsUnavailable), kNoGlobalShortcuts);

    // Any other reason (no X server to grab on) is shown as it is, under the explanation.
    panel.retranslate(english, QStringLiteral("Cannot open the X display :9"));
    EXPECT_TRUE(panel.detailLabel()->isVisible());
    EXPECT_EQ(panel.detailLabel()->text(), "Cannot open the X display :9");
    EXPECT_EQ(panel.detailLabel()->accessibleName(), "Cannot open the X display :9");
}

}  // namespace
}  // namespace kestrum::test
