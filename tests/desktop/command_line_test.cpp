/*
 * Checks how arguments turn into a command or a one-line error, which save paths are refused, and
 * how the built program reports such outcomes. Most tests call parseCommandLine and
 * savePathProblem in-process; the parser gets the working directory as a parameter, so relative
 * paths resolve the same wherever the tests run. A parse result holds either a line or an error,
 * so the line has to be checked before it is read. The last test starts the real binary as a child
 * process and needs KESTRUM_BINARY_DIR to point at the build.
 */
#include "host/runner/command_line.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kestrum::host;
using Command = CommandLine::Command;

namespace {

// One argument list and the complete result expected from it. An empty target means that the
// command takes none.
struct Accepted {
    QStringList arguments;
    Command command;
    const char* target;
    const char* savePath;  // nullptr: none
    bool noWindow;
};

struct Rejected {
    QStringList arguments;
    const char* error;
};

}  // namespace

TEST(CommandLine, AcceptsEveryCommandWithItsOptions)
{
    // Options may stand before or after the command, and a bare -- ends them. Save paths come out
    // absolute and normalised: shots/out.png becomes /work/dir/shots/out.png, and
    // /tmp/../tmp/a.png becomes /tmp/a.png. A separate --save takes the next argument whatever it
    // looks like, so --no-window turns into a file name there and the flag stays off.
    const Accepted cases[] = {
        {{}, Command::none, "", nullptr, false},
        {{"--no-window"}, Command::none, "", nullptr, true},
        {{"capture", "area"}, Command::capture, "area", nullptr, false},
        {{"capture", "window", "--no-window"}, Command::capture, "window", nullptr, true},
        {{"--save", "shots/out.png", "capture", "display"}, Command::capture, "display", "/work/dir/shots/out.png", false},
        {{"capture", "area", "--save=/tmp/../tmp/a.png"}, Command::capture, "area", "/tmp/a.png", false},
        {{"capture", "area", "--save", "--no-window"}, Command::capture, "area", "/work/dir/--no-window", false},
        {{"capture", "--", "area"}, Command::capture, "area", nullptr, false},
        {{"record", "display"}, Command::record, "display", nullptr, false},
        {{"stop"}, Command::stop, "", nullptr, false},
        {{"quit"}, Command::quit, "", nullptr, false},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ParsedCommandLine parsed = parseCommandLine(c.arguments, "/work/dir");
        ASSERT_TRUE(parsed.line) << parsed.error.toStdString();
        EXPECT_EQ(parsed.line->command, c.command);
        EXPECT_EQ(parsed.line->target, QString::fromLatin1(c.target));
        EXPECT_EQ(parsed.line->savePath.has_value(), c.savePath != nullptr);
        // Both sides are tested because a mismatch was only recorded above, and reading an empty
        // optional would be undefined.
        if (c.savePath && parsed.line->savePath)
            EXPECT_EQ(*parsed.line->savePath, QString::fromLatin1(c.savePath));
        EXPECT_EQ(parsed.line->noWindow, c.noWindow);
        EXPECT_FALSE(parsed.line->help);
    }
}

TEST(CommandLine, RejectsWhatItDoesNotKnowWithOneLine)
{
    // An empty value after --save= counts as missing, just like no value at all. A save path is
    // refused with record and also when no command is given.
    const Rejected cases[] = {
        {{"snap"}, "unknown command 'snap'"},
        {{"--fast"}, "unknown option '--fast'"},
        {{"capture"}, "capture needs a target: area, window or display"},
        {{"capture", "screen"}, "unknown capture target 'screen' (use area, window or display)"},
        {{"record", "everything"}, "unknown record target 'everything' (use area, window or display)"},
        {{"capture", "area", "extra"}, "unexpected argument 'extra'"},
        {{"stop", "now"}, "unexpected argument 'now'"},
        {{"capture", "area", "--save"}, "--save needs a file path"},
        {{"capture", "area", "--save="}, "--save needs a file path"},
        {{"capture", "area", "--save", "a.png", "--save", "b.png"}, "--save is given more than once"},
        {{"record", "area", "--save", "a.mp4"}, "--save goes only with capture"},
        {{"--save", "a.png"}, "--save goes only with capture"},
    };
    for (const Rejected& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ParsedCommandLine parsed = parseCommandLine(c.arguments, "/work/dir");
        EXPECT_FALSE(parsed.line);
        EXPECT_EQ(parsed.error, QString::fromLatin1(c.error));
    }
}

TEST(CommandLine, ScreenOverlayNamesAScreenOrAll)
{
    // Given without a value, the option yields a set optional with an empty name. That must stay
    // distinct from the unset optional of the last check, where the option is absent.
    EXPECT_EQ(parseCommandLine({"--screen-overlay"}, "/").line->screenOverlay, QString());
    EXPECT_EQ(parseCommandLine({"--screen-overlay=Top"}, "/").line->screenOverlay, QString("Top"));
    EXPECT_FALSE(parseCommandLine({}, "/").line->screenOverlay);
}

TEST(CommandLine, HelpAndVersionWinOverTheRest)
{
    // Without the help flag the last two lists would be errors: capture lacks its target and bogus
    // is no command.
    for (const QStringList& arguments : {QStringList{"--help"}, QStringList{"capture", "-h"}, QStringList{"-h", "bogus"}}) {
        const ParsedCommandLine parsed = parseCommandLine(arguments, "/");
        ASSERT_TRUE(parsed.line);
        EXPECT_TRUE(parsed.line->help);
    }
    const ParsedCommandLine version = parseCommandLine({"--version"}, "/");
    ASSERT_TRUE(version.line);
    EXPECT_TRUE(version.line->version);
}

TEST(CommandLine, SavePathsThatCannotBeWrittenAreRefused)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir(root).mkpath("locked");
    // Without the write bit the folder can still be entered and examined, but no file can be
    // created in it.
    QFile::setPermissions(root + "/locked", QFile::ReadOwner | QFile::ExeOwner);
    // The link dangles, since elsewhere.png is never created. A check that followed it would find
    // nothing and accept the path, so the link itself has to be noticed.
    QFile::link(root + "/elsewhere.png", root + "/link.png");
    QFile existing(root + "/existing.png");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    // An empty result means the path is acceptable. The file need not exist, and an extension is
    // not required.
    EXPECT_FALSE(savePathProblem(root + "/new.png"));
    EXPECT_FALSE(savePathProblem(root + "/no-extension"));
    const struct {
        QString path;
        QString problem;
    } refused[] = {
        {root + "/missing/out.png", "the folder " + root + "/missing does not exist"},
        {root + "/existing.png/out.png", root + "/existing.png is not a folder"},
        {root + "/locked", "it is a folder"},
        {root + "/link.png", "it is a symbolic link"},
        {root + "/existing.png", "it already exists"},
    };
    // Each message is compared whole, so the path appears in it exactly as it was passed in,
    // followed by the reason.
    for (const auto& c : refused) {
        const std::optional<QString> problem = savePathProblem(c.path);
        ASSERT_TRUE(problem) << c.path.toStdString();
        EXPECT_EQ(*problem, "cannot save to " + c.path + ": " + c.problem);
    }
    if (::geteuid() != 0) {  // root writes anywhere
        const std::optional<QString> problem = savePathProblem(root + "/locked/out.png");
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->endsWith("is not writable"));
    }
    // Gives the owner write access back before the temporary directory is deleted at the end of
    // the test.
    QFile::setPermissions(root + "/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// What the binary answers before it needs a display or a running instance.
TEST(CommandLine, TheBinaryAnswersHelpVersionAndBadArguments)
{
    // Runs the binary with the display and platform variables removed, so the outcome does not
    // depend on the session the tests run in. DISPLAY is set only when a value is passed;
    // otherwise it is absent rather than empty. A crash is returned as -1, which matches none of
    // the expected codes.
    const auto run = [](const QStringList& arguments, QByteArray* out, QByteArray* err, const QString& display = {}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("KESTRUM_PLATFORM");
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("KESTRUM_BINARY_DIR") + "/bin/kestrum", arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        *out = process.readAllStandardOutput();
        *err = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    QByteArray out, err;
    ASSERT_EQ(run({"--help"}, &out, &err), 0);
    for (const char* word : {"capture area|window|display", "record area|window|display", "stop", "quit", "--save PATH",
                             "--no-window", "--help", "--version", "Exit status"})
        EXPECT_TRUE(out.contains(word)) << word;
    EXPECT_TRUE(err.isEmpty());

    ASSERT_EQ(run({"--version"}, &out, &err), 0);
    EXPECT_TRUE(out.startsWith("kestrum ")) << out.toStdString();

    // The first two rows have no display either, yet report the argument error with code 2, which
    // shows that arguments and save path are checked before the display. A missing or unreachable
    // display gives code 1. Rows that leave out the last field get an empty string and thus no
    // DISPLAY.
    const struct {
        QStringList arguments;
        int exitCode;
        const char* message;
        QString display;
    } cases[] = {
        {{"bogus"}, 2, "kestrum: unknown command 'bogus' (see kestrum --help)\n"},
        {{"capture", "area", "--save", "/nonexistent-folder/out.png"}, 2,
         "kestrum: cannot save to /nonexistent-folder/out.png: the folder /nonexistent-folder does not exist\n"},
        {{}, 1, "kestrum: no display: neither WAYLAND_DISPLAY nor DISPLAY is set. Start Kestrum inside a graphical "
                "session.\n"},
        {{"capture", "area"}, 1, "kestrum: cannot connect to the X display :987.\n", ":987"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(run(c.arguments, &out, &err, c.display), c.exitCode);
        EXPECT_EQ(err.toStdString(), c.message);
        // Errors go to standard error alone, so a script reading standard output never takes a
        // message for a result.
        EXPECT_TRUE(out.isEmpty());
    }
}
