/*
 * Checks how preferences are stored and read back, how the folders for screenshots and recordings
 * are chosen, and what the user gets when a folder is refused. Tests on the fixture begin and end
 * with a reset home. They call the shared FilePathService or ThemeManager and use QSettings beside
 * them to plant raw values or to look at what was stored. Where folders are resolved, a fake host
 * answers the permission channel. One test starts this program a second time, to show that the
 * values outlive the process that wrote them.
 */
#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/services/file_path_service.h"
#include "core/services/preference_keys.h"
#include "core/theme/theme_manager.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/permissions/folder_choice.h"
#include "support/log_capture.h"
#include "my_app.h"
#include "permissions_host.h"
#include "support/qt_wait.h"
#include "support/small_disk.h"
#include "test_home.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

using namespace kestrum;
using namespace kestrum::app;
using test::runTask;
using test::TestHome;

namespace {

// Resetting on both sides keeps a test that stops half-way from passing its values on. The service
// is one object for the whole process and survives the resets, so a value it held on to in memory
// would surface in a later test.
class Preferences : public ::testing::Test {
protected:
    void SetUp() override { TestHome::reset(); }
    void TearDown() override { TestHome::reset(); }

    // cleanPath removes doubled slashes and dot parts. PermissionsHost cleans the asked folder in
    // the same way before it looks in denied, so the two strings can match.
    static QString home(const QString& relative) { return QDir::cleanPath(TestHome::path() + '/' + relative); }
    FilePathService& service = FilePathService::instance();
};

// Stands in for the desktop's file manager.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// Looks the dialog up by object name, since selectWritableFolder hands back only a path. A hidden
// dialog counts as none, so the result turns null as soon as it closes, even if the object still
// exists. Call it again after events have run instead of keeping the pointer.
QMessageBox* permissionDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "FolderPermissionDialog" && w->isVisible())
            return qobject_cast<QMessageBox*>(w);
    return nullptr;
}

}  // namespace

TEST_F(Preferences, AnEmptyStoreGivesTheDefaults)
{
    // Later tests lean on these defaults: they store values that differ from them, or expect
    // exactly these after an unknown value or a clearing.
    EXPECT_EQ(runTask(service.getActiveTab()), "capture");
    EXPECT_EQ(runTask(service.getCaptureMode()), "rectangle");
    EXPECT_EQ(runTask(service.getRecordingMode()), "fullscreen");
    EXPECT_EQ(runTask(service.getCountdownTime()), 3);
    EXPECT_FALSE(runTask(service.getAutoSaveScreenshotEnabled()));
    EXPECT_FALSE(runTask(service.getAutoSaveRecordingEnabled()));
    EXPECT_FALSE(runTask(service.getRecordCameraEnabled()));
    EXPECT_FALSE(runTask(service.getRecordSystemAudioEnabled()));
    EXPECT_FALSE(runTask(service.getRecordMicAudioEnabled()));
    EXPECT_EQ(runTask(ThemeManager::getThemeMode()), ThemeMode::system);
}

TEST_F(Preferences, ValuesWrittenByOneRunAreReadByTheNext)
{
    {
        // This run changes everything through the dashboard and the settings' calls.
        test::PermissionsHost host;
        DashboardScreen dashboard;
        dashboard._switchTab("record");
        runTask(dashboard._handleCaptureModeChanged("window"));
        runTask(dashboard._handleRecordingModeChanged("area"));
        runTask(dashboard._handleRecordCameraChanged(true));
        runTask(dashboard._handleRecordSystemAudioChanged(true));
        runTask(dashboard._handleRecordMicAudioChanged(false));
        // Zero is a real choice and differs from the default of 3, so the next run also shows that
        // a stored 0 is not taken for a missing value.
        runTask(dashboard._handleCountdownChanged(0));
        runTask(service.setAutoSaveScreenshotEnabled(true));
        runTask(service.setScreenshotSavePath(home("Shots")));
        runTask(ThemeManager::setThemeMode(ThemeMode::dark));
        // This object goes at the end of the block and writes its pending values out then, before
        // the second process reads the file.
        QSettings settings;
        settings.setValue(prefs::followSystemLocale, false);
        settings.setValue(prefs::languageCode, "zh");
        settings.setValue(prefs::countryCode, "CN");
    }
    const QString file = home(".config/Kestrum/Kestrum.conf");
    ASSERT_TRUE(QFileInfo::exists(file));

    // The next run is another process on the same HOME.
    QProcess next;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lifts the skip in PreferencesNextRun. A plain run of the whole suite does not set it, so
    // that test does nothing there.
    env.insert("KESTRUM_NEXT_RUN", "1");
    next.setProcessEnvironment(env);
    next.setProcessChannelMode(QProcess::MergedChannels);
    // The filter keeps the child to the one reading test. Without it the child would run this test
    // as well and start yet another process.
    next.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PreferencesNextRun.*"});
    ASSERT_TRUE(next.waitForFinished(60000));
    const QString output = QString::fromUtf8(next.readAll());
    EXPECT_EQ(next.exitCode(), 0) << output.toStdString();
    // Exit code 0 is not proof enough, as googletest also returns it when the only test was
    // skipped. The summary must therefore name one passed test, and the word SKIPPED must not
    // appear.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
}

// Runs only as the second process of the test above.
TEST(PreferencesNextRun, ReadsWhatThePreviousRunStored)
{
    // Written without the Preferences fixture, whose SetUp would reset the home and wipe the store
    // that is to be read here.
    if (qEnvironmentVariableIsEmpty("KESTRUM_NEXT_RUN"))
        GTEST_SKIP() << "part of Preferences.ValuesWrittenByOneRunAreReadByTheNext";
    test::PermissionsHost host;
    MyApp app;
    // The stored values reach the dashboard some time after it is built. The tab is a good sign to
    // wait for, since "record" differs from the default "capture". The checks that follow do not
    // wait, so they count on the other fields being there by then.
    ASSERT_TRUE(test::waitUntil([&] { return app.dashboard()->state().activeTab == "record"; }));
    const DashboardState& state = app.dashboard()->state();
    EXPECT_EQ(state.captureMode, "window");
    EXPECT_EQ(state.recordingMode, "area");
    EXPECT_TRUE(state.recordCamera);
    EXPECT_TRUE(state.recordSystemAudio);
    EXPECT_FALSE(state.recordMicAudio);
    EXPECT_EQ(state.countdownTime, 0);
    EXPECT_TRUE(runTask(FilePathService::instance().getAutoSaveScreenshotEnabled()));
    EXPECT_FALSE(runTask(FilePathService::instance().getAutoSaveRecordingEnabled()));
    // Read from the store and not through getScreenshotSavePath, which answers with a default
    // folder when the saved one does not exist.
    EXPECT_EQ(QSettings().value(prefs::screenshotSavePath).toString(), TestHome::path() + "/Shots");
    EXPECT_TRUE(test::waitUntil([&] { return app.themeMode() == ThemeMode::dark; }));
    EXPECT_TRUE(test::waitUntil([&] { return app.appLocale() == AppLocale::zhCN(); }));
}

TEST_F(Preferences, DefaultFoldersAreTriedInOrder)
{
    const QString data = ".local/share/Kestrum/Kestrum";
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), home(data));
    // Both kinds try Downloads first and then part ways: screenshots go on to Documents,
    // recordings to Videos and only then to Documents. When all four are refused, each kind gets
    // its own sub-folder of the data folder.
    const QStringList userFolders{"Downloads/Kestrum", "Documents/Kestrum", "Pictures/Kestrum", "Videos/Kestrum"};
    const struct {
        const char* name;
        QStringList denied;   // the host says no
        QStringList blocked;  // a file stands where the folder would be created
        // Both results are relative to the test home. An empty one stands for the private
        // temporary folder, which lies outside it.
        QString screenshots;
        QString recordings;
    } cases[] = {
        {"nothing stored", {}, {}, "Downloads/Kestrum", "Downloads/Kestrum"},
        {"Downloads not permitted", {"Downloads/Kestrum"}, {}, "Documents/Kestrum", "Videos/Kestrum"},
        {"Downloads cannot be created", {}, {"Downloads/Kestrum"}, "Documents/Kestrum", "Videos/Kestrum"},
        {"Downloads and Videos not permitted", {"Downloads/Kestrum", "Videos/Kestrum"}, {}, "Documents/Kestrum",
         "Documents/Kestrum"},
        {"only the data folder", userFolders, {}, data + "/Screenshots", data + "/Recordings"},
        {"nothing usable", userFolders + QStringList{data + "/Screenshots", data + "/Recordings"}, {}, {}, {}},
        {"no data folder, not needed", {}, {data}, "Downloads/Kestrum", "Downloads/Kestrum"},
        {"no data folder when needed", userFolders, {data}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A resolution creates the folder it returns, and the blocking files stay on disk, so each
        // case needs a new home.
        TestHome::reset();
        test::PermissionsHost host;
        for (const QString& folder : c.denied)
            host.denied << home(folder);
        for (const QString& path : c.blocked) {
            // Only the parent is created, and an empty file then takes the folder's own place. A
            // folder cannot be made where a file stands, so the candidate fails without the host
            // refusing it. Blocking the data folder rules out both of its sub-folders at once.
            QDir().mkpath(QFileInfo(home(path)).path());
            QFile file(home(path));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const QString screenshots = runTask(service.getScreenshotSavePath());
        const QString recordings = runTask(service.getRecordingSavePath());
        // The last resort is a private folder of ours in the temporary folder.
        const QString own = QDir::tempPath() + QStringLiteral("/kestrum-%1").arg(::geteuid());
        // For user id 1000 and a temporary folder of /tmp, own is /tmp/kestrum-1000. Screenshots
        // and recordings share it.
        EXPECT_EQ(screenshots, c.screenshots.isEmpty() ? own : home(c.screenshots));
        EXPECT_EQ(recordings, c.recordings.isEmpty() ? own : home(c.recordings));
        EXPECT_TRUE(QFileInfo(screenshots).isDir());
        EXPECT_TRUE(QFileInfo(recordings).isDir());
        // Nothing is stored by a resolution.
        EXPECT_FALSE(QSettings().contains(prefs::screenshotSavePath));
    }
    // A candidate after the first usable one is never created.
    TestHome::reset();
    test::PermissionsHost host;
    runTask(service.getScreenshotSavePath());
    // Downloads was usable, so the search ended there. Creating all candidates first would litter
    // the user's home with empty folders.
    EXPECT_FALSE(QFileInfo::exists(home("Documents/Kestrum")));
}

TEST_F(Preferences, SavedFolderIsUsedWhileItExistsAndIsPermitted)
{
    test::PermissionsHost host;
    const QString chosen = home("Chosen");
    // The folder has to exist: a saved path that is gone is passed over, and the probe writes a
    // file into it.
    QDir().mkpath(chosen);
    runTask(service.setScreenshotSavePath(chosen));
    runTask(service.setRecordingSavePath(chosen));
    EXPECT_EQ(runTask(service.getScreenshotSavePath()), chosen);
    EXPECT_EQ(runTask(service.getRecordingSavePath()), chosen);

    // Not permitted any more: logged, the default is used, the choice is kept.
    host.denied << chosen;
    {
        test::LogCapture log;
        EXPECT_EQ(runTask(service.getScreenshotSavePath()), home("Downloads/Kestrum"));
        EXPECT_EQ(runTask(service.getRecordingSavePath()), home("Downloads/Kestrum"));
        EXPECT_TRUE(log.contains("No permission for saved screenshot path: " + chosen + ", using default"));
        EXPECT_TRUE(log.contains("No permission for saved recording path: " + chosen + ", using default"));
    }
    // Deleted since it was chosen: the default, without a word about permission.
    host.denied.clear();
    // The refusal is lifted first, so the missing folder is the only reason left for falling back.
    QDir(chosen).removeRecursively();
    // Forgets the calls recorded so far. The single check counted below is then the one for
    // Downloads/Kestrum.
    host.host.clear();
    test::LogCapture log;
    EXPECT_EQ(runTask(service.getScreenshotSavePath()), home("Downloads/Kestrum"));
    EXPECT_EQ(log.countContaining("No permission"), 0);
    EXPECT_EQ(host.host.count("checkFileAccessPermission"), 1) << "the deleted folder is not even checked";
    // Falling back does not overwrite the choice, so it can count again once the folder is back.
    EXPECT_EQ(QSettings().value(prefs::screenshotSavePath).toString(), chosen);
}

TEST_F(Preferences, AFailingPermissionChannelEndsInAPrivateTemporaryFolder)
{
    test::FakeHost host("com.kestrum.permissions/methods");  // answers "not implemented"
    test::LogCapture log;
    // Never the shared temporary folder itself: a folder of ours inside it.
    const QString own = QDir::tempPath() + QStringLiteral("/kestrum-%1").arg(::geteuid());
    EXPECT_EQ(runTask(service.getScreenshotSavePath()), own);
    EXPECT_EQ(runTask(service.getRecordingSavePath()), own);
    // These six flags are the owner's rights, mode 0700. Qt reports them twice, for the owner and
    // for the current user, who are the same here. A right for the group or for others would add a
    // flag and fail the comparison.
    EXPECT_EQ(QFileInfo(own).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    EXPECT_EQ(log.countContaining("Error creating screenshots directory: "), 1);
    EXPECT_EQ(log.countContaining("Error creating recordings directory: "), 1);
    // One call for each of the two resolutions. An error is not treated like a refusal, which
    // would move on to the next candidate and raise the count.
    EXPECT_EQ(host.count("checkFileAccessPermission"), 2) << "the search stops at the first error";
}

TEST_F(Preferences, SelectFolderChecksTheChoiceAndExplainsARefusal)
{
    test::PermissionsHost host;
    // The dialog speaks the application's language.
    QSettings settings;
    // The labels compared below are English, so the locale is fixed before the window is built and
    // does not depend on the system.
    settings.setValue(prefs::followSystemLocale, false);
    settings.setValue(prefs::languageCode, "en");
    settings.setValue(prefs::countryCode, "US");
    settings.sync();
    MyApp window;
    window.show();
    // Until the table has arrived, translate gives the key itself. Waiting for "Cancel" makes sure
    // that the dialog will be built with real texts.
    ASSERT_TRUE(test::waitUntil([&] { return window.localization().translate(l10n::cancel) == "Cancel"; }));

    // Cancelled: nothing, no check, no dialog.
    host.host.reply("selectFolder", nullptr);
    {
        test::LogCapture log;
        // Cancelling, a refusal and a channel error all come back as nullopt. The log line and the
        // dialog are what tell them apart.
        EXPECT_EQ(runTask(selectWritableFolder(&window)), std::nullopt);
        EXPECT_TRUE(log.contains("No directory selected"));
        EXPECT_EQ(host.host.count("checkFileAccessPermission"), 0);
        EXPECT_EQ(permissionDialog(), nullptr);
    }

    const QString chosen = home("Pick");
    // PermissionsHost answers by writing a probe file, so the choice would be refused if the
    // folder did not exist.
    QDir().mkpath(chosen);
    host.host.reply("selectFolder", chosen);
    {
        test::LogCapture log;
        EXPECT_EQ(runTask(selectWritableFolder(&window)), chosen);
        EXPECT_TRUE(log.contains("Selected directory: " + chosen));
        EXPECT_EQ(permissionDialog(), nullptr);
    }

    host.denied << chosen;
    {
        test::LogCapture log;
        // The call returns while the dialog is still open, so the caller gets its nullopt without
        // waiting for the user. That is why the dialog can be fetched and clicked afterwards.
        EXPECT_EQ(runTask(selectWritableFolder(&window)), std::nullopt);
        EXPECT_TRUE(log.contains("No permission to access directory: " + chosen));
    }
    QMessageBox* dialog = permissionDialog();
    ASSERT_NE(dialog, nullptr);
    // The texts speak of this system: a folder that cannot be written, and the file manager.
    const Localization en = [] {
        Localization t;
        t.loadTable(AppLocale::enUS());
        return t;
    }();
    EXPECT_EQ(dialog->windowTitle(), "Permission Required");
    EXPECT_EQ(dialog->text(), en.translate(l10n::folderPermissionText));
    EXPECT_TRUE(dialog->text().contains("permission to write")) << dialog->text().toStdString();
    EXPECT_FALSE(dialog->text().contains("System Preferences"));
    EXPECT_EQ(dialog->informativeText(), chosen);
    QAbstractButton* show = nullptr;
    QStringList labels;
    // The order of buttons in a message box depends on the platform, so the wanted one is found by
    // its label and not by its position.
    for (QAbstractButton* button : dialog->buttons()) {
        labels << button->text();
        if (button->text() == "Show in File Manager")
            show = button;
    }
    EXPECT_EQ(labels.size(), 2);
    EXPECT_TRUE(labels.contains("Cancel"));
    ASSERT_NE(show, nullptr);
    // The folder's parent goes to the desktop's handler for folders.
    OpenedUrls opened;
    QDesktopServices::setUrlHandler("file", &opened, "open");
    show->click();
    // Taken off right after the click, because opened is a local object that the handler would
    // otherwise outlive.
    QDesktopServices::unsetUrlHandler("file");
    // The chosen folder is Pick, directly inside the test home, so the parent that opens is the
    // home itself.
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(TestHome::path())});
    EXPECT_EQ(host.host.count("openSecurityPreferences"), 0);
    // Closing may need another turn of the event loop, so the check waits. It also leaves no old
    // dialog for the next call to be confused with.
    EXPECT_TRUE(test::waitUntil([&] { return permissionDialog() == nullptr; }));

    // A dialog the host cannot open is an error that gives nothing.
    test::FakeHost bare("com.kestrum.permissions/methods");
    test::LogCapture log;
    EXPECT_EQ(runTask(selectWritableFolder(&window)), std::nullopt);
    EXPECT_EQ(log.countContaining("Error selecting directory: "), 1);
}

TEST_F(Preferences, ThemeModeIsStoredAsText)
{
    // An invalid QVariant means that the key is absent. The match is exact in case, so "Dark"
    // reads as system, just like the unknown "blue".
    const std::pair<QVariant, ThemeMode> stored[] = {
        {QVariant(), ThemeMode::system}, {"light", ThemeMode::light}, {"dark", ThemeMode::dark},
        {"system", ThemeMode::system},   {"Dark", ThemeMode::system}, {"blue", ThemeMode::system},
    };
    for (const auto& [value, mode] : stored) {
        QSettings settings;
        settings.remove(prefs::themeMode);
        if (value.isValid())
            settings.setValue(prefs::themeMode, value);
        settings.sync();
        EXPECT_EQ(runTask(ThemeManager::getThemeMode()), mode) << value.toString().toStdString();
    }
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark, ThemeMode::system}) {
        EXPECT_TRUE(runTask(ThemeManager::setThemeMode(mode)));
        // Reads the raw entry, which must be the text from toText and not the number of the enum
        // value, so reordering the enum cannot change the meaning of a stored choice.
        EXPECT_EQ(QSettings().value(prefs::themeMode).toString(), ThemeManager::toText(mode));
    }
}

TEST_F(Preferences, UnknownStoredChoicesReadAsTheDefaultAndAreLoggedOnce)
{
    // "area" is a valid recording mode but not a capture mode, so a value has to be judged by its
    // own key. The third value holds a line break, which matters for the log check below.
    const struct {
        const char* key;
        const char* stored;
        std::function<QCoro::Task<QString>()> read;
        const char* expected;
    } cases[] = {
        {prefs::activeTab, "zzz", [&] { return service.getActiveTab(); }, "capture"},
        {prefs::captureMode, "area", [&] { return service.getCaptureMode(); }, "rectangle"},
        {prefs::recordingMode, "rectangle\nforged", [&] { return service.getRecordingMode(); }, "fullscreen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        QSettings().setValue(c.key, c.stored);
        test::LogCapture log;
        EXPECT_EQ(runTask(c.read()), c.expected);
        // The second read must give the same default without a second message: after two reads the
        // count is still 1.
        EXPECT_EQ(runTask(c.read()), c.expected);
        EXPECT_EQ(log.countContaining(QStringLiteral("FilePathService: unknown stored %1").arg(c.key)), 1)
            << log.lines().join('\n').toStdString();
        // Written as it is, the stored value would put "forged" on a line of its own and make it
        // look like a separate log entry.
        for (const QString& line : log.lines())
            EXPECT_FALSE(line.contains('\n'));
    }
    // A dashboard started on such a store works with the defaults.
    test::PermissionsHost host;
    DashboardScreen dashboard;
    ASSERT_TRUE(test::waitUntil([&] { return dashboard.state().captureMode == "rectangle"; }));
    EXPECT_EQ(dashboard.state().activeTab, "capture");
    EXPECT_EQ(dashboard.state().recordingMode, "fullscreen");
}

TEST_F(Preferences, AFullDiskNeverCostsTheStoredPreferences)
{
    const QString file = QSettings().fileName();
    const QString folder = QFileInfo(file).absolutePath();
    // The folder is made first, because the small disk is set up on it.
    ASSERT_TRUE(QDir().mkpath(folder));
    test::SmallDisk disk(folder, 64 * 1024);
    KESTRUM_REQUIRE_SMALL_DISK(disk);
    // Stored after the disk is in place and before it is filled, so these values are what the
    // failed saves below must leave alone.
    ASSERT_TRUE(runTask(service.setActiveTab("record")));
    ASSERT_TRUE(runTask(service.setCaptureMode("window")));
    ASSERT_TRUE(runTask(ThemeManager::setThemeMode(ThemeMode::dark)));
    // A file that cannot be opened reads as empty, so a lost file differs from the earlier
    // contents in the same way as a damaged one.
    const auto contents = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = contents();
    // Makes sure that there is something to lose. Two empty results would compare as equal and
    // prove nothing.
    ASSERT_TRUE(before.contains("active_tab=record")) << before.toStdString();

    // Runs once with no byte left and once with 4096. In both rounds the save has to fail as a
    // whole, with the old file kept byte for byte.
    for (const qint64 room : {qint64(0), qint64(4096)}) {
        SCOPED_TRACE(room);
        disk.fill(room);
        test::LogCapture log;
        EXPECT_FALSE(runTask(service.setActiveTab("capture")));
        EXPECT_FALSE(runTask(ThemeManager::setThemeMode(ThemeMode::light)));
        EXPECT_EQ(contents(), before);
        // The getters must agree with the file: a new value kept in memory after the failed save
        // would read as "capture" here.
        EXPECT_EQ(runTask(service.getActiveTab()), "record");
        EXPECT_EQ(runTask(ThemeManager::getThemeMode()), ThemeMode::dark);
        EXPECT_EQ(log.countContaining("Preferences: could not save active_tab: "), 1) << log.lines().join('\n').toStdString();
        EXPECT_EQ(log.countContaining("Preferences: could not save themeMode: "), 1);
        // Nothing is left beside the file.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{".filler", QFileInfo(file).fileName()}));
        // Gives the room back, so that the next round can fill the disk to its own level and the
        // save after the loop can succeed.
        disk.release();
    }
    // The same call that failed twice now works, and the capture mode stored at the start is still
    // there. The failures neither blocked the store nor dropped its other entries.
    EXPECT_TRUE(runTask(service.setActiveTab("capture")));
    EXPECT_EQ(runTask(service.getActiveTab()), "capture");
    EXPECT_EQ(runTask(service.getCaptureMode()), "window");
}

TEST_F(Preferences, QuickChangesAreAllReadBack)
{
    for (int seconds = 0; seconds < 30; ++seconds) {
        // The countdown runs from 0 to 9 three times. Each value differs from the one before, also
        // where 9 goes back to 0, so a read that lags one step behind fails.
        ASSERT_TRUE(runTask(service.setCountdownTime(seconds % 10)));
        ASSERT_EQ(runTask(service.getCountdownTime()), seconds % 10);
    }
}

TEST_F(Preferences, ClearingRemovesEveryKey)
{
    // Each value differs from its default: 5 against 3, record against capture, true against
    // false, light against system. The defaults read below can therefore come only from the
    // clearing.
    runTask(service.setCountdownTime(5));
    runTask(service.setActiveTab("record"));
    runTask(service.setAutoSaveRecordingEnabled(true));
    runTask(ThemeManager::setThemeMode(ThemeMode::light));
    test::LogCapture log;
    runTask(MyApp::clearAllPreferences());
    // Looks at the store as a whole, so a key that has no getter in this test must be gone too.
    EXPECT_TRUE(QSettings().allKeys().isEmpty());
    EXPECT_EQ(runTask(service.getCountdownTime()), 3);
    EXPECT_EQ(runTask(service.getActiveTab()), "capture");
    EXPECT_FALSE(runTask(service.getAutoSaveRecordingEnabled()));
    EXPECT_EQ(runTask(ThemeManager::getThemeMode()), ThemeMode::system);
    EXPECT_TRUE(log.contains("MyApp: All preferences cleared"));
}

#include "preferences_test.moc"
