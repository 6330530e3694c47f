// Every text the user can see or hear (labels, buttons, tooltips, accessible
// names, window titles, drop-down entries) comes from the string table of the
// chosen language: walked over the main window with an image in the editor,
// the options pop-up of each tool, the settings page and the dialogs.

#include "core/localization/localization_keys.h"
#include "core/services/preference_keys.h"
#include "core/widgets/drawing_options_picker.h"
#include "core/widgets/elegant_dropdown.h"
#include "core/widgets/image_editing_tools.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/dashboard/toolbar/dashboard_toolbar.h"
#include "features/dashboard/widgets/screen_recording_permission_dialog.h"
#include "features/permissions/folder_permission_dialog.h"
#include "features/settings/clear_data_dialog.h"
#include "features/settings/settings_screen.h"
#include "fake_dashboard_services.h"
#include "my_app.h"
#include "page_stack.h"
#include "permissions_host.h"
#include "support/qt_wait.h"
#include "test_home.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestrum;
using namespace kestrum::app;
using test::TestHome;

namespace {

// Latin words that a Chinese text may hold: names, formats and key names.
const QSet<QString>& allowedLatinWords()
{
    // Compared exactly, case included, which is why the program's name stands here in two
    // spellings. Single letters such as the S in "Super+Shift+S" need no entry, because
    // englishWordIn looks only at words of two characters or more.
    static const QSet<QString> words{"Kestrum", "kestrum", "PNG", "MP4", "English", "Super", "Shift", "Ctrl",
                                     "Alt",     "Esc",     "X11", "Wayland", "PipeWire", "Enter", "Tab", "MB"};
    return words;
}

// One text found on a widget, with the class, object name and kind of text it came from, so that a
// failure can be traced to its widget.
struct Text {
    QString where;
    QString text;
};

// Rich text is reduced to what the user reads; otherwise tag and attribute names would be taken
// for English words.
QString plain(const QString& text)
{
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

QString describe(const QWidget* w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
}

// Everything w shows or tells a screen reader.
void collect(const QWidget* w, QList<Text>& out)
{
    // Blank texts are dropped here, so the callers below may pass on whatever a widget returns.
    const auto add = [&](const char* what, const QString& text) {
        if (!text.trimmed().isEmpty())
            out.append({describe(w) + QLatin1Char(' ') + QLatin1String(what), plain(text)});
    };
    add("tooltip", w->toolTip());
    add("accessible name", w->accessibleName());
    add("accessible description", w->accessibleDescription());
    add("what's this", w->whatsThis());
    // A child widget's title is not shown anywhere, so it is read only from windows.
    if (w->isWindow())
        add("window title", w->windowTitle());
    if (const auto* label = qobject_cast<const QLabel*>(w))
        add("text", label->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        add("text", button->text());
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) {
        add("text", line->text());
        add("placeholder", line->placeholderText());
    }
    // The entries are taken from the options, so the drop-down need not be opened. A missing hint
    // becomes an empty string, which add() skips.
    if (const auto* dropdown = qobject_cast<const ElegantDropdown*>(w)) {
        add("hint", dropdown->options().hint.value_or(QString()));
        for (const auto& item : dropdown->options().items)
            add("entry", item.label);
    }
}

// Visits root and its descendants at any depth. Visibility is not checked, so texts that are
// hidden at the moment count as well.
void collectTree(const QWidget* root, QList<Text>& out)
{
    collect(root, out);
    for (const QWidget* child : root->findChildren<QWidget*>())
        collect(child, out);
}

// A key shown in place of its text: the whole text, a part before or after
// ": ", or a camel-case word (which no sentence holds).
bool holdsKey(const QString& text)
{
    static const QSet<QString> keys(l10n::allKeys().begin(), l10n::allKeys().end());
    // Labels often end in a colon, which is cut off so that "someKey:" is still found as someKey.
    QString whole = text.trimmed();
    if (whole.endsWith(QLatin1Char(':')))
        whole.chop(1);
    if (keys.contains(whole))
        return true;
    for (const QString& part : whole.split(QStringLiteral(": "))) {
        if (keys.contains(part.trimmed()))
            return true;
    }
    // Matches a word that starts in lower case and has a capital later, such as "someKey", but not
    // "Settings" or "settings".
    static const QRegularExpression camel(QStringLiteral("^[a-z]+[A-Z][A-Za-z]*$"));
    const QStringList words = whole.split(QRegularExpression(QStringLiteral("[\\s:()]+")), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        // A key may itself be a plain word. If "copy" were one, "press to copy" would pass, as an
        // ordinary word inside a sentence, while a text that begins with "copy" would be reported.
        if (keys.contains(word) && (camel.match(word).hasMatch() || word == words.first()))
            return true;
    }
    return false;
}

// An English word left in a Chinese text. Paths and command lines are data.
std::optional<QString> englishWordIn(const QString& text)
{
    if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('~')) ||
        text.startsWith(QLatin1String("kestrum ")))
        return std::nullopt;
    // File names are data too.
    static const QRegularExpression fileName(QStringLiteral("[^\\s:/]+\\.[A-Za-z0-9]{2,4}\\b"));
    // Names are cut out whole, so "take.mp4" leaves nothing behind to complain about. In "1.5 MB"
    // only one character follows the dot; the number stays and MB is looked up as a word.
    const QString words = QString(text).remove(fileName);
    static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z0-9]+"));
    // Stops at the first word that is not allowed and returns it for the failure message; nullopt
    // means none was found.
    for (auto it = word.globalMatch(words); it.hasNext();) {
        const QString w = it.next().captured();
        if (!allowedLatinWords().contains(w))
            return w;
    }
    return std::nullopt;
}

// The fake screenshot handler answers with encoded bytes, so the picture is written into memory as
// a PNG.
QByteArray png(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Looks among the open windows by class, since the functions that show the dialogs do not hand out
// a pointer. The name must be the full one with its namespaces, as inherits() compares it with the
// meta-object. Returns null while no such dialog is visible, which lets a test poll it.
QDialog* visibleDialog(const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits(className))
            return qobject_cast<QDialog*>(w);
    }
    return nullptr;
}

// Runs the walk once for a locale and holds the window it looks at. The app is a child of top,
// which deletes it, so app is a plain pointer that is valid only until top is reset.
class LanguageWalk : public ::testing::TestWithParam<AppLocale> {
protected:
    void SetUp() override
    {
        TestHome::reset();
        const AppLocale locale = GetParam();
        QSettings settings;
        settings.setValue(prefs::followSystemLocale, false);
        settings.setValue(prefs::languageCode, locale.languageCode);
        settings.setValue(prefs::countryCode, locale.countryCode);
        settings.sync();
        // Calls left over from an earlier test must reach the host before its record is cleared.
        ASSERT_TRUE(test::waitUntil([] { return channel::Messenger::instance().pendingCallCount() == 0; }));
        host.host.clear();
        outcomes = std::make_shared<test::FakeOutcomes>();
        // As the program runs it: the root inside a plain top-level window,
        // so that whatever sits on the window lies outside the root.
        top = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(top.get());
        layout->setContentsMargins(0, 0, 0, 0);
        app = new MyApp(test::fakeServices(outcomes, &devices), top.get());
        layout->addWidget(app);
        top->resize(1000, 760);
        top->show();
        // The table of the chosen language is in use only after this wait; texts read earlier
        // could belong to another locale.
        ASSERT_TRUE(test::waitUntil([&] { return app->appLocale() == locale; }));
        ASSERT_TRUE(test::waitUntil([&] { return app->dashboard()->isStartupFinished(); }));
    }
    void TearDown() override
    {
        // Deletes the app along with the window, before the store that it reads is reset.
        top.reset();
        TestHome::reset();
    }

    // Checks every text under root; what was checked goes to checked.
    void check(const QWidget* root, const char* stage)
    {
        SCOPED_TRACE(stage);
        // A null root, as visibleDialog gives when no dialog is open, ends the check here before
        // anything is read from it.
        ASSERT_TRUE(root);
        QList<Text> texts;
        collectTree(root, texts);
        EXPECT_FALSE(texts.isEmpty());
        // Raw keys are looked for in every language, but leftover English only in Chinese, where
        // Latin letters set it apart from the translation.
        const bool chinese = GetParam().languageCode == QLatin1String("zh");
        for (const Text& t : texts) {
            EXPECT_FALSE(holdsKey(t.text)) << t.where.toStdString() << ": raw key \"" << t.text.toStdString() << '"';
            if (chinese) {
                const std::optional<QString> english = englishWordIn(t.text);
                EXPECT_FALSE(english) << t.where.toStdString() << ": \"" << english.value_or(QString()).toStdString()
                                      << "\" in \"" << t.text.toStdString() << '"';
            }
        }
        checked += texts.size();
    }

    test::PermissionsHost host;
    test::FakeDevices devices;
    std::shared_ptr<test::FakeOutcomes> outcomes;
    std::unique_ptr<QWidget> top;
    MyApp* app = nullptr;
    int checked = 0;
};

// Goes from stage to stage in one window, as each needs the state left by the one before. The
// stage name passed to check() appears in a failure.
TEST_P(LanguageWalk, EveryTextOfTheWindowThePopUpTheSettingsAndTheDialogsIsTranslated)
{
    DashboardScreen& dashboard = *app->dashboard();
    check(top.get(), "the dashboard without an image");

    // A notice of a screenshot that failed.
    outcomes->screenshotThrows = true;
    test::runTask(dashboard._handleScreenshot());
    ASSERT_TRUE(app->noticeBar()->current());
    check(top.get(), "the dashboard with a notice");
    // Put back before the next screenshot, which must succeed to bring up the editor.
    outcomes->screenshotThrows = false;

    // An image in the editor brings the editing tools; each tool's pop-up.
    outcomes->screenshot = png({320, 200}, Qt::darkCyan);
    test::runTask(dashboard._handleScreenshot());
    ImageEditingTools* tools = dashboard.toolbar()->editingTools();
    ASSERT_TRUE(tools);
    ASSERT_TRUE(test::waitUntil([&] { return tools->isVisible(); }));
    for (const QString& tool : ImageEditingTools::toolIds()) {
        SCOPED_TRACE(tool.toStdString());
        // The former tool's pop-up is closed first, so that the press below opens one rather than
        // meeting one already open. The picker is then asked for again and not kept from the last
        // round.
        tools->hideOverlay();
        tools->pressTool(tool);
        DrawingOptionsPicker* picker = tools->picker();
        ASSERT_TRUE(picker);
        check(picker, "the options pop-up");
        // Whatever the tool's width, one size shows as chosen when it opens.
        int current = 0;
        for (const SizeOptionButton* b : picker->sizeButtons())
            current += b->isCurrent() ? 1 : 0;
        EXPECT_EQ(current, 1);
    }
    check(top.get(), "the dashboard with the editor");
    tools->hideOverlay();

    // The recording tab and the screen-recording permission dialog.
    dashboard._switchTab(QStringLiteral("record"));
    check(top.get(), "the recording tab");

    // A finished recording in the window, with its player's controls.
    QTemporaryDir dir;
    QFile video(dir.filePath(QStringLiteral("take.mp4")));
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    // A few bytes are enough, but not none: an empty recording gives a warning. Closing the file
    // then makes its size visible to the stop.
    video.write(QByteArray(100, 'v'));
    video.close();
    outcomes->stopPath = video.fileName();
    dashboard.state().isRecording = true;
    test::runTask(dashboard._handleStopRecording());
    ASSERT_EQ(dashboard.state().recordedVideoPath, video.fileName());
    check(top.get(), "the recording shown");
    // The task ends only when the dialog is closed, so it is kept here unfinished. The dialog is
    // found by its class, checked and rejected, and only then can runTask bring the task to its
    // end; waiting earlier would block.
    auto permission = ScreenRecordingPermissionDialog::ask(&dashboard);
    ASSERT_TRUE(test::waitUntil([] { return visibleDialog("kestrum::app::ScreenRecordingPermissionDialog"); }));
    check(visibleDialog("kestrum::app::ScreenRecordingPermissionDialog"), "the screen-recording permission dialog");
    visibleDialog("kestrum::app::ScreenRecordingPermissionDialog")->reject();
    test::runTask(std::move(permission));

    // The settings page, the clear-data dialog and the folder permission dialog.
    dashboard._openSettings();
    auto* settings = qobject_cast<SettingsScreen*>(app->pages()->top());
    ASSERT_TRUE(settings);
    // The page fills in parts of itself as its four loads finish; a check before that would miss
    // their texts.
    ASSERT_TRUE(test::waitUntil([&] { return settings->loadsFinished() == 4; }));
    check(settings, "the settings page");

    auto clear = ClearDataDialog::ask(settings);
    ASSERT_TRUE(test::waitUntil([] { return visibleDialog("kestrum::app::ClearDataDialog"); }));
    check(visibleDialog("kestrum::app::ClearDataDialog"), "the clear-data dialog");
    visibleDialog("kestrum::app::ClearDataDialog")->reject();
    // Rejecting the dialog must count as a refusal to clear the data.
    EXPECT_FALSE(test::runTask(std::move(clear)));

    // Returns while the message box is still open, so the box can be found and closed from here.
    showFolderPermissionDialog(settings, TestHome::path() + QStringLiteral("/locked"));
    ASSERT_TRUE(test::waitUntil([] { return visibleDialog("QMessageBox"); }));
    check(visibleDialog("QMessageBox"), "the folder permission dialog");
    visibleDialog("QMessageBox")->reject();

    // Guards against a walk that passes because it found hardly any text.
    EXPECT_GT(checked, 100);
}

// Makes one test per supported locale, so a new language is covered without a change here. The
// names come from the locale and must be unique and hold only letters, digits and underscores, as
// GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(AllTables, LanguageWalk, ::testing::ValuesIn(AppLocale::supported()),
                         [](const ::testing::TestParamInfo<AppLocale>& info) {
                             return info.param.name().toStdString();
                         });

}  // namespace
