/*
 * Checks the text tables of the supported locales, the loader on bad input, the rules that pick a
 * locale, and the instruction rows with their hotkeys. The table tests compare what a Localization
 * loads with the key list and with the JSON files found through KESTRUM_SOURCE_DIR. The loader
 * tests write small files into a temporary folder or hand over a ready hash. Loads and
 * saved-locale reads that are coroutines run to their end through test::runTask. The locale tests
 * depend on the process's own system locale, and the one that stores settings resets the test home
 * around its cases.
 */
#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/services/hotkey_service.h"
#include "core/services/preference_keys.h"
#include "features/dashboard/widgets/instructions_view.h"
#include "support/log_capture.h"
#include "support/qt_wait.h"
#include "test_home.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrum;
using namespace kestrum::app;

namespace {

// A set drops order and repeats, so comparing two sets tests membership only. A repeat shows up
// when the set is smaller than the list it came from.
QSet<QString> keySet(const QStringList& keys) { return {keys.begin(), keys.end()}; }

// The key's name decides whether its text must carry {hotkey}: the suffix WithHotkey marks it, and
// stopRecordingHotkey is the one exception to that suffix. So rectangleInstructionsWithHotkey
// gives true and freeformInstructions false. A new key whose text has the placeholder needs the
// suffix or an exception here.
bool hasPlaceholder(const QString& key)
{
    return key.endsWith(QLatin1String("WithHotkey")) || key == QLatin1String("stopRecordingHotkey");
}

}  // namespace

TEST(StringTables, EveryTableHoldsExactlyTheKeysTheCodeLooksUp)
{
    const QStringList& keys = l10n::allKeys();
    // The original 75 keys and the ones added since, each once.
    ASSERT_GE(keys.size(), 75);
    // One repeated key would make the set smaller by one and end the test here. The comparison for
    // each table further down works on sets and could not see the repeat.
    ASSERT_EQ(keySet(keys).size(), keys.size());
    EXPECT_TRUE(keys.contains("new")) << "the constant new_ stands for the key \"new\"";

    for (const AppLocale& locale : AppLocale::supported()) {
        SCOPED_TRACE(locale.name().toStdString());
        // The compiled-in asset and the source file are the same JSON object of texts.
        QFile source(qEnvironmentVariable("KESTRUM_SOURCE_DIR") + "/assets/localization/" + locale.name() + ".json");
        // With KESTRUM_SOURCE_DIR unset the path starts at /assets and the open fails here. ASSERT
        // leaves the whole test, so the locales after this one are not looked at.
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        // A syntax error gives a null document, for which isObject is false, so broken JSON stops
        // at the next line.
        const QJsonDocument doc = QJsonDocument::fromJson(source.readAll());
        ASSERT_TRUE(doc.isObject());
        // The type is tested as well as the content, because the loader turns a number or a null
        // into text and would hide a wrong member. Text of spaces only counts as empty after
        // trimming.
        for (const QJsonValue& value : doc.object())
            EXPECT_TRUE(value.isString() && !value.toString().trimmed().isEmpty());

        Localization localization;
        ASSERT_TRUE(localization.loadTable(locale));
        // Set equality works in both directions: a key that the table lacks fails, and so does a
        // table entry that the key list does not know.
        EXPECT_EQ(keySet(localization.texts().keys()), keySet(keys));
        for (const QString& key : keys) {
            const QString text = localization.translate(key);
            // Comparing the two booleans also covers both directions. A hotkey text without
            // {hotkey} would never show its keys, and a plain text with it would show the raw
            // braces to the user.
            EXPECT_EQ(text.contains("{hotkey}"), hasPlaceholder(key)) << key.toStdString();
            // Catches an asset compiled from an older JSON file, whose keys may still match while
            // a text differs.
            EXPECT_EQ(doc.object().value(key).toString(), text);
        }
    }
}

TEST(StringTables, ChineseTablesAreWrittenInTheirOwnScript)
{
    // Characters that exist in only one of the two scripts, as the tables use them.
    const QString simplifiedOnly = QStringLiteral("录设图档复视频区择储开关");
    // The two strings list the same twelve characters in the same order, 录 against 錄 and so on to
    // 关 against 關. A pair added to one belongs at the same place in the other.
    const QString traditionalOnly = QStringLiteral("錄設圖檔複視頻區擇儲開關");
    Localization cn, tw, en;
    ASSERT_TRUE(cn.loadTable(AppLocale::zhCN()));
    ASSERT_TRUE(tw.loadTable(AppLocale::zhTW()));
    ASSERT_TRUE(en.loadTable(AppLocale::enUS()));
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    for (const QString& key : l10n::allKeys()) {
        const QString s = cn.translate(key), t = tw.translate(key);
        // A text left in English in either Chinese table has no Han character and fails here,
        // which the character lists below would not notice.
        EXPECT_TRUE(s.contains(han) && t.contains(han)) << key.toStdString();
        EXPECT_FALSE(en.translate(key).contains(han)) << key.toStdString();
        // In the simplified table 設 fails, as it stands only in the traditional list, while 设
        // passes. A character in neither list, such as 中, is not judged.
        for (const QChar c : s)
            EXPECT_FALSE(traditionalOnly.contains(c) && !simplifiedOnly.contains(c)) << key.toStdString();
        for (const QChar c : t)
            EXPECT_FALSE(simplifiedOnly.contains(c) && !traditionalOnly.contains(c)) << key.toStdString();
    }
}

TEST(StringTables, PermissionTextsDescribeThisSystem)
{
    // No settings of another operating system that a user here could not find.
    const QStringList foreign{"System Preferences", "System Settings", "Full Disk Access", "Privacy & Security",
                              "系统偏好", "系統偏好", "完全磁盘", "完整磁碟", "隐私与安全", "隱私權與安全性"};
    for (const AppLocale& locale : AppLocale::supported()) {
        SCOPED_TRACE(locale.name().toStdString());
        Localization table;
        ASSERT_TRUE(table.loadTable(locale));
        // Only these five texts are searched. A new text that sends the user to a setting or a
        // folder has to be added here to be covered.
        for (const char* key : {l10n::permissionRequired, l10n::screenRecordingPermissionText, l10n::openSettings,
                                l10n::folderPermissionText, l10n::showInFileManager}) {
            const QString text = table.translate(key);
            for (const QString& word : foreign)
                EXPECT_FALSE(text.contains(word)) << key << ": " << text.toStdString();
        }
    }
    Localization en;
    ASSERT_TRUE(en.loadTable(AppLocale::enUS()));
    // The absence of foreign words would also hold for a text that says nothing of use, so the
    // English texts must name the X server and the permission to write.
    EXPECT_TRUE(en.translate(l10n::screenRecordingPermissionText).contains("X server"));
    EXPECT_TRUE(en.translate(l10n::folderPermissionText).contains("permission to write"));
}

TEST(StringTables, CodeLooksUpTextsOnlyThroughTheKeyList)
{
    // A key spelled as a literal would escape the table check above.
    const QRegularExpression literalLookup(QStringLiteral(R"(translate\(\s*(QStringLiteral\(|QLatin1String\(|u?")))"));
    // Only src/app is walked, sub-folders included, so the literal keys that the tests themselves
    // pass to translate fall outside the rule.
    QDirIterator it(qEnvironmentVariable("KESTRUM_SOURCE_DIR") + "/src/app", {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ++files;
        EXPECT_FALSE(QString::fromUtf8(file.readAll()).contains(literalLookup)) << file.fileName().toStdString();
    }
    // A wrong source folder makes the iterator yield nothing, and the loop would then pass without
    // reading a file. Asking for more than 10 files turns that into a failure.
    EXPECT_GT(files, 10);
}

TEST(Localization, MissingOrMalformedTablesShowKeysAndLogOnce)
{
    QTemporaryDir dir;
    // Empty content means that no file is written, which makes the missing case. The second text
    // lacks its closing brace and is not valid JSON. The third is valid JSON, but an array and not
    // an object of texts.
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"missing.json", {}},
        {"broken.json", "{\"new\": \"New\""},
        {"array.json", "[\"new\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        if (!c.content.isEmpty()) {
            // The file object ends with this block, which closes it and writes its buffered bytes
            // before loadFile opens the same path.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        test::LogCapture log;
        // Starts with a filled table, so the checks below show that a failed load drops the former
        // texts: "new" must give the key and no longer "Old text".
        Localization localization(QHash<QString, QString>{{"new", "Old text"}});
        EXPECT_FALSE(localization.loadFile(path));
        EXPECT_TRUE(localization.isEmpty());
        EXPECT_EQ(localization.translate(l10n::new_), "new");
        EXPECT_EQ(localization.translate(l10n::stop), "stop");
        // Counted after two lookups that found nothing, so a message for each missing key would
        // raise the number above 1.
        EXPECT_EQ(log.countContaining("Localization:"), 1);
    }

    // A locale without a table: keys show, nothing breaks.
    Localization french;
    test::runTask(french.load(AppLocale{"fr", "FR"}));
    EXPECT_TRUE(french.isEmpty());
    EXPECT_EQ(french.translate(l10n::save), "save");
}

TEST(Localization, NonTextMembersAreKeptInTheirTextForm)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("table.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"a": 3, "b": 1.5, "c": true, "d": null, "e": [1, "x"], "f": {"g": 2}, "h": "text"})");
    // Without this close the text could still sit in the file object's buffer, and the load would
    // find an empty table.
    file.close();
    Localization localization;
    ASSERT_TRUE(localization.loadFile(file.fileName()));
    // Arrays and objects come out as compact JSON, so the space in [1, "x"] is gone from the
    // expected text. The null member becomes the word null and does not fall back to its key "d".
    const std::pair<const char*, const char*> expected[] = {
        {"a", "3"}, {"b", "1.5"}, {"c", "true"}, {"d", "null"}, {"e", R"([1,"x"])"}, {"f", R"({"g":2})"}, {"h", "text"}};
    for (const auto& [key, text] : expected)
        EXPECT_EQ(localization.translate(key), text) << key;
}

TEST(Localization, OfFindsNothingOutsideTheRootSoKeysShow)
{
    QWidget orphan;
    // A widget without a localization above it and a null pointer both give an object that can be
    // asked at once, so callers need no check of their own.
    EXPECT_EQ(Localization::of(&orphan).translate(l10n::settings), "settings");
    EXPECT_EQ(Localization::of(nullptr).translate(l10n::settings), "settings");
}

TEST(Localization, DelegateLoadsAFreshTableForEveryLocale)
{
    const LocalizationDelegate delegate;
    // Two delegates count as equal, so putting a new one in the place of the old does not call for
    // a reload.
    EXPECT_FALSE(delegate.shouldReload(LocalizationDelegate{}));
    EXPECT_TRUE(delegate.isSupported(AppLocale::zhTW()));
    // Language and country are matched together: en_US is supported, yet en with an empty country
    // is not.
    EXPECT_FALSE(delegate.isSupported(AppLocale{"en", ""}));
    // One delegate loads three locales in a row, so a table kept from an earlier load would show
    // up as a text in the wrong language.
    EXPECT_EQ(test::runTask(delegate.load(AppLocale::enUS())).translate(l10n::new_), "New");
    EXPECT_EQ(test::runTask(delegate.load(AppLocale::zhCN())).translate(l10n::settings), "设置");
    EXPECT_EQ(test::runTask(delegate.load(AppLocale::zhTW())).translate(l10n::settings), "設定");
}

TEST(Localization, SystemLocaleRules)
{
    // For zh the script Hans gives zh_CN even with TW, and Hant gives zh_TW with MO but not with
    // CN. Without a script HK and TW give zh_TW, while US or no country gives zh_CN. The rows with
    // another language, or with none, give en_US.
    const struct {
        const char* language;
        const char* country;
        const char* script;
        AppLocale expected;
    } parts[] = {
        {"zh", "SG", "Hans", AppLocale::zhCN()}, {"zh", "HK", "", AppLocale::zhTW()},
        {"zh", "MO", "Hant", AppLocale::zhTW()}, {"zh", "", "", AppLocale::zhCN()},
        {"zh", "CN", "Hant", AppLocale::zhCN()}, {"zh", "TW", "Hans", AppLocale::zhCN()},
        {"zh", "TW", "", AppLocale::zhTW()},     {"zh", "US", "", AppLocale::zhCN()},
        {"en", "GB", "", AppLocale::enUS()},     {"fr", "FR", "", AppLocale::enUS()},
        {"ja", "JP", "", AppLocale::enUS()},     {"", "", "", AppLocale::enUS()},
    };
    for (const auto& c : parts)
        EXPECT_EQ(Localization::systemLocaleFor(c.language, c.country, c.script), c.expected)
            << c.language << "_" << c.script << "_" << c.country;

    // The same rules on locales as the system reports them.
    const std::pair<const char*, AppLocale> locales[] = {
        {"zh_Hans_SG", AppLocale::zhCN()}, {"zh_HK", AppLocale::zhTW()}, {"zh_Hant_MO", AppLocale::zhTW()},
        {"zh", AppLocale::zhCN()},         {"zh_TW", AppLocale::zhTW()}, {"de_DE", AppLocale::enUS()},
        {"C", AppLocale::enUS()},
    };
    // QLocale completes a name by itself, so zh_HK may reach the rules with a script that the name
    // does not spell out. The rows above pass the parts exactly as written.
    for (const auto& [name, expected] : locales)
        EXPECT_EQ(Localization::systemLocaleFor(QLocale(QString::fromLatin1(name))), expected) << name;

    // This test process runs with LC_ALL=zh_HK.UTF-8.
    EXPECT_EQ(Localization::getSystemLocale(), AppLocale::zhTW());
}

TEST(Localization, SavedLocaleIsUsedOnlyWhenChosenAndSupported)
{
    // An invalid QVariant stands for a key that is absent. The loop below skips it, so the case
    // tests a missing entry and not an empty one.
    const QVariant none;
    const struct {
        QVariant follow, language, country;
        AppLocale expected;
    } cases[] = {
        {none, none, none, AppLocale::zhTW()},            // nothing stored: the system's (zh_HK here)
        {true, "en", "US", AppLocale::zhTW()},            // following the system
        {false, "zh", "TW", AppLocale::zhTW()},
        {false, "zh", "CN", AppLocale::zhCN()},
        {false, "en", "US", AppLocale::enUS()},
        {false, "fr", "FR", AppLocale::zhTW()},           // unsupported: the system's
        {false, "fr", none, AppLocale::zhTW()},
        {false, "en", none, AppLocale::zhTW()},           // (en, "") is not supported
        {false, none, "US", AppLocale::zhTW()},           // no language
    };
    for (const auto& c : cases) {
        // Needed for each row, since a left-over key would fill a gap: the row with "fr" and no
        // country follows one that stored "FR".
        test::TestHome::reset();
        QSettings settings;
        const std::pair<const char*, QVariant> entries[] = {
            {prefs::followSystemLocale, c.follow}, {prefs::languageCode, c.language}, {prefs::countryCode, c.country}};
        for (const auto& [key, value] : entries)
            if (value.isValid())
                settings.setValue(key, value);
        settings.sync();
        EXPECT_EQ(test::runTask(Localization::getSavedLocale()), c.expected)
            << c.follow.toString().toStdString() << " " << c.language.toString().toStdString() << "_"
            << c.country.toString().toStdString();
    }
    // The last row leaves its values in the store, and tests that run later in this process must
    // not read them.
    test::TestHome::reset();
}

TEST(Instructions, ModesPickTextsAndHotkeysShownWithLinuxKeyNames)
{
    Localization en;
    ASSERT_TRUE(en.loadTable(AppLocale::enUS()));
    // An unknown mode falls back instead of failing: "bogus" gives the same row as "rectangle",
    // and an empty recording mode the same as "fullscreen".
    const struct {
        TabInstruction row;
        MaterialIcon icon;
        const char* key;
        // Null marks an instruction without a hotkey, whose text must come out unchanged.
        // Otherwise this is the form shown to the user, not the stored form such as cmd+shift+s.
        const char* shownHotkey;
    } cases[] = {
        {captureInstruction("rectangle"), MaterialIcon::crop, l10n::rectangleInstructionsWithHotkey, "Super+Shift+S"},
        {captureInstruction("window"), MaterialIcon::window, l10n::windowInstructionsWithHotkey, "Super+Shift+2"},
        {captureInstruction("fullscreen"), MaterialIcon::desktop, l10n::fullscreenInstructionsWithHotkey, "Super+Shift+1"},
        {captureInstruction("freeform"), MaterialIcon::gesture, l10n::freeformInstructions, nullptr},
        {captureInstruction("bogus"), MaterialIcon::crop, l10n::rectangleInstructionsWithHotkey, "Super+Shift+S"},
        {recordingInstruction("fullscreen"), MaterialIcon::desktop, l10n::fullscreenRecordingInstructionsWithHotkey,
         "Super+Shift+F"},
        {recordingInstruction("window"), MaterialIcon::window, l10n::windowRecordingInstructionsWithHotkey,
         "Super+Shift+R"},
        {recordingInstruction("area"), MaterialIcon::crop, l10n::areaRecordingInstructionsWithHotkey, "Super+Shift+A"},
        {recordingInstruction("camera"), MaterialIcon::videocam, l10n::cameraRecordingInstructions, nullptr},
        {recordingInstruction(""), MaterialIcon::desktop, l10n::fullscreenRecordingInstructionsWithHotkey,
         "Super+Shift+F"},
        {stopRecordingInstruction(), MaterialIcon::desktop, l10n::stopRecordingHotkey, "Super+Shift+E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.row.icon, c.icon);
        // Both keys are C strings, and EXPECT_EQ would compare their addresses instead of their
        // characters.
        EXPECT_STREQ(c.row.key, c.key);
        const QString text = instructionText(en, c.row);
        EXPECT_FALSE(text.contains("{hotkey}"));
        // The expected text is built from the table itself, so a new wording does not break the
        // test; only the inserted key names are fixed here.
        if (c.shownHotkey)
            EXPECT_EQ(text, en.translate(c.key).replace("{hotkey}", c.shownHotkey));
        else
            EXPECT_EQ(text, en.translate(c.key));
    }
    // A table without the key: the key itself, nothing replaced.
    EXPECT_EQ(instructionText(Localization{}, stopRecordingInstruction()), "stopRecordingHotkey");
    // A translation without the placeholder is shown unchanged.
    const Localization plain(QHash<QString, QString>{{"stopRecordingHotkey", "Stop with the keys"}});
    EXPECT_EQ(instructionText(plain, stopRecordingInstruction()), "Stop with the keys");
    // The system-wide Command key is Super here; the other names are Linux's.
    EXPECT_EQ(HotkeyService::getHotkeyDisplayString("cmd+shift+s"), "Super+Shift+S");
    EXPECT_EQ(HotkeyService::getHotkeyDisplayString("ctrl+alt+z"), "Ctrl+Alt+Z");
}
