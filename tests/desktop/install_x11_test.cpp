// `cmake --install` into a temporary prefix: the files a distribution would
// ship pass the desktop's validators, and the installed program runs on the
// X rig with its own library and icon.

#include "support/qt_wait.h"
#include "support/rig/kestrum_session.h"
#include "support/rig/main_window.h"
#include "support/rig/x11_rig.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrum;
namespace rig = kestrum::test::rig;

namespace {

// The code stays -1 unless the tool ended by itself, so a tool that is missing, crashes or runs
// out of time can't be taken for a success.
struct ToolRun {
    int exitCode = -1;
    QByteArray output;  // stdout and stderr
};

ToolRun runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    // Read in either case, so that a failed tool's own words can go into the test's message.
    run.output = process.readAll();
    return run;
}

// Installing once serves the whole suite. The tests share the prefix and only read from it or run
// what is in it, so their order doesn't matter.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix_ = new QTemporaryDir;
        // cmake --install copies what has been built and builds nothing itself, so
        // KESTRUM_BINARY_DIR has to name a finished build folder.
        const ToolRun install = runTool("cmake", {"--install", qEnvironmentVariable("KESTRUM_BINARY_DIR"), "--prefix",
                                              prefix_->path()});
        installed_ = install.exitCode == 0;
        if (!installed_)
            ADD_FAILURE() << install.output.toStdString();
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the installed tree, so nothing may still be running
        // from it by now.
        delete prefix_;
        prefix_ = nullptr;
    }
    // A fatal failure in SetUp keeps the test's body from running, so a failed install isn't
    // followed by a string of missing files.
    void SetUp() override { ASSERT_TRUE(installed_); }

    static QString path(const QString& relative) { return prefix_->path() + "/" + relative; }

    static inline QTemporaryDir* prefix_ = nullptr;
    static inline bool installed_ = false;
};

}  // namespace

TEST_F(Installed, EverythingIsWhereADistributionPutsIt)
{
    for (const char* file : {"bin/kestrum", "share/applications/kestrum.desktop",
                             "share/icons/hicolor/scalable/apps/kestrum.svg",
                             "share/icons/hicolor/256x256/apps/kestrum.png",
                             "share/metainfo/com.kestrum.kestrum.metainfo.xml"})
        EXPECT_TRUE(QFileInfo(path(file)).isFile()) << file;
    const QImage icon(path("share/icons/hicolor/256x256/apps/kestrum.png"));
    // A file that can't be read as an image gives a null QImage, which fails here by its size.
    EXPECT_EQ(icon.size(), QSize(256, 256));
    EXPECT_TRUE(icon.hasAlphaChannel());

    // The UI library sits in a private folder that the program's RPATH names.
    const ToolRun ldd = runTool("ldd", {path("bin/kestrum")});
    ASSERT_EQ(ldd.exitCode, 0);
    // ldd prints one line for each library, with the path it was resolved to. Without such a line
    // value(0) is empty and the check below fails.
    const QString library = QString::fromUtf8(ldd.output).split('\n').filter("libkestrum_app").value(0);
    // The temporary folder may be reached through a symbolic link, so both spellings of the prefix
    // count. A copy of the library found in the build folder matches neither.
    EXPECT_TRUE(library.contains(QFileInfo(prefix_->path()).canonicalFilePath() + "/") ||
                library.contains(prefix_->path() + "/"))
        << library.toStdString();
    EXPECT_FALSE(library.contains("not found"));
}

TEST_F(Installed, TheDesktopEntryAndMetainfoValidate)
{
    const ToolRun entry = runTool("desktop-file-validate", {path("share/applications/kestrum.desktop")});
    EXPECT_EQ(entry.exitCode, 0) << entry.output.toStdString();
    // Hints count too: a second main category lists the program twice in some menus.
    EXPECT_TRUE(entry.output.trimmed().isEmpty()) << entry.output.toStdString();
    const ToolRun metainfo =
        runTool("appstreamcli", {"validate", "--no-net", path("share/metainfo/com.kestrum.kestrum.metainfo.xml")});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.output.toStdString();

    // A desktop entry is laid out in groups of key=value lines, near enough to an INI file for
    // QSettings to read these keys.
    QSettings entryFile(path("share/applications/kestrum.desktop"), QSettings::IniFormat);
    entryFile.beginGroup("Desktop Entry");
    EXPECT_EQ(entryFile.value("Exec").toString(), "kestrum");
    EXPECT_EQ(entryFile.value("Icon").toString(), "kestrum");
    // Groups nest in QSettings: left open, this one would become a prefix of the action groups
    // read below.
    entryFile.endGroup();
    // The commands have to stay in step with the command line parser, since a menu entry with a
    // word it doesn't know would only end in an error.
    const struct {
        const char* action;
        const char* name;
        const char* exec;
    } actions[] = {
        {"area-screenshot", "Area screenshot", "kestrum capture area"},
        {"window-screenshot", "Window screenshot", "kestrum capture window"},
        {"display-screenshot", "Display screenshot", "kestrum capture display"},
        {"record-display", "Record display", "kestrum record display"},
    };
    for (const auto& a : actions) {
        entryFile.beginGroup(QStringLiteral("Desktop Action ") + a.action);
        EXPECT_EQ(entryFile.value("Name").toString(), a.name);
        EXPECT_EQ(entryFile.value("Exec").toString(), a.exec);
        entryFile.endGroup();
    }
}

TEST_F(Installed, TheInstalledProgramRunsWithItsLibraryAndIcon)
{
    test::KestrumSession session(path("bin/kestrum"));
    // Asking for the version first shows that the program loads with its library before a window
    // comes into it.
    test::KestrumProcess& version = session.start({"--version"});
    ASSERT_TRUE(version.waitFinished());
    EXPECT_EQ(version.exitCode(), 0);
    EXPECT_TRUE(version.standardOutput().startsWith("kestrum "));

    test::KestrumProcess& app = session.start({});
    // A window on the rig shows that the program has come up; its properties can't be asked for
    // earlier.
    ASSERT_TRUE(test::waitUntil([] { return !rig::mainWindows().isEmpty(); }, rig::kTimeoutMs))
        << app.standardError().toStdString();
    const QString window = QString::number(rig::mainWindows().first());
    QByteArray properties;
    rig::run("xprop", {"-id", window, "WM_CLASS", "_NET_WM_ICON"}, &properties);
    // The quoted name comes from WM_CLASS. Messages are cut to 200 bytes because the icon's data
    // would fill pages.
    EXPECT_TRUE(properties.contains("\"kestrum\"")) << properties.left(200).toStdString();
    // xprop prints the type in brackets only for a property that is set, so this fails when the
    // window has no icon.
    EXPECT_TRUE(properties.contains("_NET_WM_ICON(CARDINAL)")) << properties.left(200).toStdString();
    // Still running at this point, so the end checked below follows the quit command and is not an
    // earlier exit.
    EXPECT_EQ(app.state(), QProcess::Running);

    // The command is a process of its own that reaches the running instance and then exits; the
    // instance has to end as well, and with 0.
    test::KestrumProcess& quit = session.start({"quit"});
    ASSERT_TRUE(quit.waitFinished());
    EXPECT_EQ(quit.exitCode(), 0);
    EXPECT_TRUE(app.waitFinished(rig::kTimeoutMs));
    EXPECT_EQ(app.exitCode(), 0);
}
