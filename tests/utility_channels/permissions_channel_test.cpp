// The permissions channel on the real X server: access checks, and the
// folder and save panels driven by the test as a user would.
#include "channel/plugin_registry.h"
#include "core/services/permissions_service.h"
#include "host/plugins/permissions_plugin.h"
#include "host/utils/permissions_privacy_settings.h"
#include "platform/fake/fake_platform.h"
#include "support/qt_wait.h"
#include "support/log_capture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

using namespace kestrum;
using app::PermissionsService;
using channel::MethodChannel;
using channel::MethodResponse;
using channel::Value;
using channel::ValueMap;
using test::runTask;
using test::waitUntil;

namespace {

// Calls the permissions plugin through the client service or the raw channel, and plays the user
// in the Qt dialogs that it opens. The save and folder calls answer only once their dialog is
// done, so a test first arms whenDialogShows() and then makes the call; the armed action runs
// while the call is waiting. The access request answers at once, so there the test waits for the
// panel and drives it directly. The fixture's tests share one plugin on the process-wide
// messenger, and each must leave no dialog open.
QFileDialog* visibleFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A closed dialog can remain among the top-level widgets until it is deleted, so only
        // visible ones count.
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Acts on the next file dialog that shows. The check runs from a timer, so it
// also runs inside the event loop of a modal dialog.
void whenDialogShows(std::function<void(QFileDialog&)> act)
{
    // Owned by the application and not by the caller, since the timer has to outlive this
    // function.
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        if (QFileDialog* dialog = visibleFileDialog()) {
            // Stopped before acting, because the action may run events, and another tick would act
            // on the same dialog twice.
            timer->stop();
            // Not deleted on the spot: this lambda, with act inside it, belongs to the timer's own
            // connection and is still running.
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

QLineEdit& nameField(QFileDialog& dialog)
{
    // This is the object name inside Qt's own file dialog. A native dialog has no such child, so
    // these helpers work only with the widget version.
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_NE(edit, nullptr);
    return *edit;
}

void typeAndConfirm(QFileDialog& dialog, const QString& text)
{
    QLineEdit& edit = nameField(dialog);
    // The field may hold a preset name, which the typed text would otherwise be added to.
    edit.clear();
    QTest::keyClicks(&edit, text);
    QTest::keyClick(&edit, Qt::Key_Return);
}

void cancel(QFileDialog& dialog)
{
    // Escape rejects a dialog, just as its cancel button does.
    QTest::keyClick(&dialog, Qt::Key_Escape);
}

// Reaches the plugin without the client service, to send malformed arguments and see the full
// response.
MethodResponse call(const QString& method, const Value& arguments = {})
{
    const MethodChannel channel(QString::fromLatin1(host::PermissionsPlugin::kChannel));
    return runTask(channel.invoke(method, arguments));
}

class PermissionsChannel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registry = std::make_unique<channel::PluginRegistry>(channel::Messenger::instance());
        host::PermissionsPlugin::registerWith(registry->registrarFor(QStringLiteral("permissions")));
    }
    // Destroys the plugin while the application still exists, not at static destruction.
    static void TearDownTestSuite() { registry.reset(); }

    static inline std::unique_ptr<channel::PluginRegistry> registry;
    // A dialog left open would be taken by the next test for its own.
    void TearDown() override { EXPECT_EQ(visibleFileDialog(), nullptr); }
};

}  // namespace

TEST_F(PermissionsChannel, ScreenRecordingIsGrantedOnX11)
{
    EXPECT_TRUE(runTask(PermissionsService::instance().checkScreenRecordingPermission()));
    test::LogCapture log;
    const MethodResponse request = call("requestScreenRecordingPermission");
    ASSERT_TRUE(request.isSuccess());
    EXPECT_TRUE(request.value().isNull());
    // The request has nothing to ask for here: it answers null and only logs, in words this test
    // leaves open.
    EXPECT_FALSE(log.lines().isEmpty());
}

TEST(PermissionsPlugin, ScreenAccessIsThePlatformsAnswer)
{
    auto platform = std::make_shared<platform::fake::FakePlatform>();
    // The first value is the answer before a request and the second the answer after one, as the
    // two checks below show.
    platform->setAccess(false, true);
    channel::Messenger messenger;
    channel::PluginRegistry registry(messenger);
    // Added by hand instead of through registerWith(), so that the plugin can be given the fake
    // platform.
    registry.registrarFor("permissions").addMethodCallDelegate(
        std::make_unique<host::PermissionsPlugin>(platform),
        MethodChannel(QString::fromLatin1(host::PermissionsPlugin::kChannel), messenger));
    const MethodChannel channel(QString::fromLatin1(host::PermissionsPlugin::kChannel), messenger);

    EXPECT_EQ(runTask(channel.invoke("checkScreenRecordingPermission")).value(), Value(false));
    // The request itself answers null, so a caller learns the outcome only by checking again.
    const MethodResponse request = runTask(channel.invoke("requestScreenRecordingPermission"));
    EXPECT_TRUE(request.isSuccess());
    EXPECT_TRUE(request.value().isNull());
    // Exactly one, so the check before it did not trigger a request.
    EXPECT_EQ(platform->requestCount(), 1);
    EXPECT_EQ(runTask(channel.invoke("checkScreenRecordingPermission")).value(), Value(true));
}

TEST_F(PermissionsChannel, TheProbeCheckWritesAndRemovesItsFile)
{
    QTemporaryDir writable;
    QTemporaryDir readOnly;
    // Permissions do not stop root; /proc takes no new files from anyone.
    const QString closed = ::geteuid() == 0 ? QStringLiteral("/proc") : readOnly.path();
    if (::geteuid() != 0)
        QFile::setPermissions(closed, QFile::ReadOwner | QFile::ExeOwner);

    // The missing folder must be refused, not created: the listing after the loop would show it
    // inside the writable one.
    const struct {
        QString folder;
        bool granted;
    } cases[] = {
        {writable.path(), true},
        {writable.filePath("missing/folder"), false},
        {closed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        test::LogCapture log;
        EXPECT_EQ(runTask(PermissionsService::instance().checkFileAccessPermission(c.folder)), c.granted);
        // The failure line must appear for a refused folder and be absent for a granted one.
        EXPECT_EQ(log.containsPrefix("File access permission check failed: "), !c.granted);
        EXPECT_TRUE(log.contains(QStringLiteral("File access permission for %1: %2")
                                     .arg(c.folder, c.granted ? "true" : "false")));
        EXPECT_FALSE(QFile::exists(QDir(c.folder).filePath(".kestrum_test_access")));
    }
    // Nothing at all is left behind, not even a temporary file of the atomic write.
    EXPECT_TRUE(QDir(writable.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // Gives the folder its write permission back before QTemporaryDir removes it.
    QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A probe that opened the known name for writing would follow the link and overwrite the file
// behind it. Access must still be reported as granted, with both the link and its target left as
// they were.
TEST_F(PermissionsChannel, TheProbeNeverWritesThroughALinkPlantedAtAKnownName)
{
    QTemporaryDir shared;
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim.conf");
    {
        // The inner scope closes the file, so its content is on disk before the probe runs.
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    ASSERT_TRUE(QFile::link(victim, shared.filePath(".kestrum_test_access")));

    EXPECT_TRUE(runTask(PermissionsService::instance().checkFileAccessPermission(shared.path())));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "precious");
    // Only the planted link is left.
    EXPECT_EQ(QDir(shared.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{".kestrum_test_access"});
}

TEST_F(PermissionsChannel, MissingArgumentsAreStructuredErrors)
{
    // A value of the wrong type counts as missing: the directory 7 gets the same message as no
    // arguments at all. In the last case the name is sent bare instead of inside a map.
    const struct {
        const char* method;
        Value arguments;
        const char* message;
    } cases[] = {
        {"checkFileAccessPermission", Value(), "Missing directory parameter"},
        {"checkFileAccessPermission", ValueMap{{"directory", 7}}, "Missing directory parameter"},
        {"requestFileAccessPermission", ValueMap{}, "Missing directory parameter"},
        {"saveFile", ValueMap{{"initialDirectory", "/tmp"}}, "Missing fileName parameter"},
        {"saveFile", "name.png", "Missing fileName parameter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const MethodResponse response = call(c.method, c.arguments);
        // Stops the test here, since the checks below read an error that a successful response
        // would not have.
        ASSERT_TRUE(response.isError());
        EXPECT_EQ(response.error().code, "INVALID_ARGUMENTS");
        EXPECT_EQ(response.error().message, c.message);
        EXPECT_TRUE(response.error().details.isNull());
    }
    EXPECT_TRUE(call("grantEverything").isNotImplemented());
}

TEST_F(PermissionsChannel, TheSaveDialogAlwaysGivesAPngPath)
{
    QTemporaryDir dir;
    // The suffix is compared without regard to case, so "shot.PNG" stays as typed. Another suffix
    // is kept and not replaced: "shot.jpg" becomes "shot.jpg.png".
    const struct {
        const char* typed;  // nullptr: cancel
        std::optional<QString> expected;
    } cases[] = {
        {"shot", dir.filePath("shot.png")},
        {"shot.PNG", dir.filePath("shot.PNG")},
        {"shot.jpg", dir.filePath("shot.jpg.png")},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "cancel");
        // Filled in by the action below, which holds them by reference. That is sound because the
        // action runs before runTask() returns, within this pass of the loop.
        QString title, acceptLabel, preset, startedIn;
        whenDialogShows([&](QFileDialog& dialog) {
            title = dialog.windowTitle();
            acceptLabel = dialog.labelText(QFileDialog::Accept);
            // Read before anything is typed, as typing replaces the preset.
            preset = nameField(dialog).text();
            startedIn = dialog.directory().absolutePath();
            if (c.typed)
                typeAndConfirm(dialog, QString::fromLatin1(c.typed));
            else
                cancel(dialog);
        });
        test::LogCapture log;
        const std::optional<QString> chosen =
            runTask(PermissionsService::instance().saveFileNative("screenshot_1.png", dir.path()));
        // Cancelling gives no value, which is distinct from an empty path.
        EXPECT_EQ(chosen, c.expected);
        EXPECT_EQ(title, "Save Screenshot");
        EXPECT_EQ(acceptLabel, "Save");
        EXPECT_EQ(preset, "screenshot_1.png");
        EXPECT_EQ(startedIn, dir.path());
        EXPECT_TRUE(log.contains(c.expected ? "User selected save path: " + *c.expected : "User canceled save dialog"));
        // Choosing a path writes nothing.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    // An initial directory that is not text counts as absent.
    whenDialogShows([](QFileDialog& dialog) { cancel(dialog); });
    // The number 3 is not rejected with INVALID_ARGUMENTS: the dialog still opens, and cancelling
    // it is a success holding null. Only the file name is required.
    const MethodResponse response = call("saveFile", ValueMap{{"fileName", "a.png"}, {"initialDirectory", 3}});
    ASSERT_TRUE(response.isSuccess());
    EXPECT_TRUE(response.value().isNull());
}

TEST_F(PermissionsChannel, TheFolderDialogGivesAFolderOrNull)
{
    QTemporaryDir dir;
    // Created beforehand, so that the dialog has an existing folder to accept.
    QDir(dir.path()).mkdir("recordings");
    const QString folder = dir.filePath("recordings");

    QString title, acceptLabel;
    whenDialogShows([&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        acceptLabel = dialog.labelText(QFileDialog::Accept);
        // selectFolderNative() takes no starting folder, so the test moves the dialog itself;
        // "recordings" is then resolved against dir.
        dialog.setDirectory(dir.path());
        typeAndConfirm(dialog, "recordings");
    });
    test::LogCapture log;
    EXPECT_EQ(runTask(PermissionsService::instance().selectFolderNative()), std::optional<QString>(folder));
    EXPECT_EQ(title, "Choose a folder to save files");
    EXPECT_EQ(acceptLabel, "Select");
    EXPECT_TRUE(log.contains("User selected folder: " + folder));

    // Armed again because an action serves one dialog only.
    whenDialogShows([](QFileDialog& dialog) { cancel(dialog); });
    EXPECT_EQ(runTask(PermissionsService::instance().selectFolderNative()), std::nullopt);
    EXPECT_TRUE(log.contains("User canceled folder selection"));
}

TEST_F(PermissionsChannel, TheAccessRequestAnswersBeforeThePanelCloses)
{
    QTemporaryDir dir;
    test::LogCapture log;
    // Returns while the panel is still to come, so no action is armed beforehand; the null says
    // nothing about what the user will choose.
    const MethodResponse response = call("requestFileAccessPermission", ValueMap{{"directory", dir.path()}});
    ASSERT_TRUE(response.isSuccess());
    EXPECT_TRUE(response.value().isNull());
    EXPECT_TRUE(log.contains("Opening open panel to request file access permission for: " + dir.path()));

    // The panel may show only after the answer, so the event loop has to run until it does.
    ASSERT_TRUE(waitUntil([] { return visibleFileDialog() != nullptr; }));
    QFileDialog& panel = *visibleFileDialog();
    EXPECT_EQ(panel.windowTitle(), "Kestrum needs permission to access this folder to save files");
    EXPECT_EQ(panel.labelText(QFileDialog::Accept), "Grant Access");
    EXPECT_EQ(panel.directory().absolutePath(), dir.path());
    // A modal panel would block the rest of the application while the caller already has its
    // answer.
    EXPECT_FALSE(panel.isModal());
    // A folder inside the requested one, so that the log line below shows the user's choice and
    // not merely the argument repeated.
    QDir(dir.path()).mkdir("granted");
    typeAndConfirm(panel, "granted");
    // The outcome is reported through the log when the panel closes, so the test waits for that
    // before looking.
    ASSERT_TRUE(waitUntil([] { return visibleFileDialog() == nullptr; }));
    EXPECT_TRUE(log.contains("User granted permission to directory: " + dir.filePath("granted")));

    call("requestFileAccessPermission", ValueMap{{"directory", dir.path()}});
    ASSERT_TRUE(waitUntil([] { return visibleFileDialog() != nullptr; }));
    cancel(*visibleFileDialog());
    ASSERT_TRUE(waitUntil([] { return visibleFileDialog() == nullptr; }));
    EXPECT_TRUE(log.contains("User denied permission or canceled the directory selection"));
}

TEST_F(PermissionsChannel, PrivacySettingsOpenTheDesktopsToolWhenKnown)
{
    // The environment belongs to the whole process, so both values are saved and put back before
    // the table below.
    const QByteArray savedDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    const QByteArray savedPath = qgetenv("PATH");
    QTemporaryDir bin;
    const QString record = bin.filePath("opened");
    QFile tool(bin.filePath("gnome-control-center"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    // Writes its arguments to a side file and renames it, so the record is complete as soon as it
    // exists.
    tool.write("#!/bin/sh\necho \"$@\" > \"$0.part\" && mv \"$0.part\" " + QFile::encodeName(record) + "\n");
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Placed in front, so the script is found before any real tool of that name; the old path
    // stays behind it because the script needs mv.
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + savedPath);
    // The variable is a list separated by colons, and GNOME must be recognised as its second
    // entry.
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    EXPECT_TRUE(call("openSecurityPreferences").value().isNull());
    // The call does not report when the tool has run, so its record is awaited.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(record); }));
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    // The tool gets the single argument "privacy"; the newline comes from echo.
    EXPECT_EQ(opened.readAll(), "privacy\n");

    // Elsewhere it is a logged no-op that still answers.
    qputenv("XDG_CURRENT_DESKTOP", "Openbox");
    test::LogCapture log;
    const MethodResponse response = call("openSecurityPreferences");
    EXPECT_TRUE(response.isSuccess());
    EXPECT_TRUE(response.value().isNull());
    EXPECT_FALSE(log.lines().isEmpty());

    qputenv("PATH", savedPath);
    qputenv("XDG_CURRENT_DESKTOP", savedDesktop);

    // Cinnamon's tool is chosen although GNOME is listed too, and lower case matches as well. An
    // unknown or empty desktop gives no command.
    const struct {
        const char* desktop;
        const char* program;
    } cases[] = {{"GNOME", "gnome-control-center"}, {"X-Cinnamon:GNOME", "cinnamon-settings"},
                 {"gnome", "gnome-control-center"}, {"XFCE", nullptr}, {"", nullptr}};
    for (const auto& c : cases) {
        const auto command = host::privacySettingsCommand(QString::fromLatin1(c.desktop));
        // A null program becomes a null QString, which equals the QString() used when there is no
        // command.
        EXPECT_EQ(command ? command->program : QString(), QString::fromLatin1(c.program)) << c.desktop;
    }
}
