/*
 * Checks how argument lists become either a CommandLine or a one-line error, first in process and
 * then through the built program. The parsing tests hand parseCommandLine a working folder as
 * text, so the absolute paths they expect don't depend on where the tests run. Whether a file can
 * be written there is a separate step: the parser takes a save path as it comes, and
 * savePathProblem looks at the real file system. The last test starts the binary, where both kinds
 * of refusal end in exit code 2 and a missing display in 1.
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

// One accepted argument list and the fields it must give. A command without a target expects an
// empty target, whereas a missing save path is a null pointer, because the parsed one is an
// optional.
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
    // Options may stand before or after the command. Relative save paths are joined to the working
    // folder and absolute ones tidied, so /tmp/../tmp/a.png gives /tmp/a.png. The word after
    // --save is its value even when it looks like an option: --no-window there becomes a file name
    // and the window setting stays off. A lone -- is dropped and the word after it is still read
    // as the target.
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
        // Stops here when parsing failed, since the checks below dereference the optional.
        ASSERT_TRUE(parsed.line) << parsed.error.toStdString();
        EXPECT_EQ(parsed.line->command, c.command);
        EXPECT_EQ(parsed.line->target, QString::fromLatin1(c.target));
        EXPECT_EQ(parsed.line->savePath.has_value(), c.savePath != nullptr);
        // The check above records a missing path but goes on, so this guard keeps an empty
        // optional from being dereferenced.
        if (c.savePath && parsed.line->savePath)
            EXPECT_EQ(*parsed.line->savePath, QString::fromLatin1(c.savePath));
        EXPECT_EQ(parsed.line->noWindow, c.noWindow);
        EXPECT_FALSE(parsed.line->help);
    }
}

TEST(CommandLine, RejectsWhatItDoesNotKnowWithOneLine)
{
    // The messages are compared whole, so a change of wording in the parser has to be made here
    // too. The delay rows sit just outside the range of 0 to 60 or between whole numbers, and -1
    // shows that a value may begin with a dash. --save at the end and --save= with nothing after
    // it count as the same mistake.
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
        {{"capture", "area", "--region", "10x0+1+1"},
         "--region '10x0+1+1' is not a rectangle WxH+X+Y with a positive width and height"},
        {{"capture", "area", "--region", "10x10"}, "--region '10x10' is not a rectangle WxH+X+Y with a positive width and height"},
        {{"capture", "area", "--region"}, "--region needs a rectangle WxH+X+Y"},
        {{"capture", "display", "--display"}, "--display needs a display name (see kestrum --list-displays)"},
        {{"capture", "window", "--display", "Top"}, "--display goes only with capture display"},
        {{"record", "display", "--all"}, "--all goes only with capture display"},
        {{"capture", "area", "--active"}, "--active goes only with capture window"},
        {{"capture", "display", "--last"}, "--last goes only with capture area"},
        {{"capture", "display", "--all", "--display", "Top"}, "give one of --display, --all, --active, --region and --last"},
        {{"capture", "area", "--delay", "61"}, "--delay needs whole seconds from 0 to 60"},
        {{"capture", "area", "--delay", "-1"}, "--delay needs whole seconds from 0 to 60"},
        {{"capture", "area", "--delay", "1.5"}, "--delay needs whole seconds from 0 to 60"},
        {{"record", "area", "--delay", "3"}, "--delay goes only with capture"},
        {{"stop", "--stdout"}, "--stdout goes only with capture"},
        {{"capture", "area", "--stdout", "--save", "a.png"}, "--stdout and --save PATH go to different places; give one"},
        {{"capture", "area", "--stdout", "--save", "-"}, "--stdout and --save - are the same; give one"},
        {{"--list-displays", "capture", "area"}, "--list-displays goes alone"},
        {{"capture", "area", "--take-clipboard", "x.png"}, "--take-clipboard goes without a command"},
    };
    for (const Rejected& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ParsedCommandLine parsed = parseCommandLine(c.arguments, "/work/dir");
        // A refused list leaves no half-filled line behind, only the error.
        EXPECT_FALSE(parsed.line);
        EXPECT_EQ(parsed.error, QString::fromLatin1(c.error));
    }
}

TEST(CommandLine, ScreenshotTargetsAndWaysOutAreRead)
{
    // A lambda that returns a value can't use ASSERT, so a failed parse is recorded and a default
    // CommandLine returned; the checks that follow then have something to read instead of an empty
    // optional.
    const auto parsed = [](const QStringList& arguments) {
        const ParsedCommandLine p = parseCommandLine(arguments, "/work/dir");
        EXPECT_TRUE(p.line) << p.error.toStdString();
        return p.line.value_or(CommandLine{});
    };
    const CommandLine display = parsed({"capture", "display", "--display", "HEADLESS-2", "--no-clipboard"});
    EXPECT_EQ(display.displayName, QString("HEADLESS-2"));
    EXPECT_TRUE(display.noClipboard);
    // A named display leaves nothing to pick, so the capture is direct; the delayed area further
    // down still needs a pick and is not.
    EXPECT_TRUE(display.directCapture());
    EXPECT_EQ(parsed({"capture", "display", "--display=Top"}).displayName, QString("Top"));
    EXPECT_TRUE(parsed({"capture", "display", "--all"}).allDisplays);
    EXPECT_TRUE(parsed({"capture", "window", "--active"}).activeWindow);
    // The text puts the size first and QRect the position. Each plus sign is a separator and a
    // minus belongs to the number, so 640x480+-10+20 has x -10 and y 20.
    EXPECT_EQ(parsed({"capture", "area", "--region", "640x480+-10+20"}).region, QRect(-10, 20, 640, 480));
    EXPECT_EQ(parsed({"capture", "area", "--region=1x2+3+4"}).region, QRect(3, 4, 1, 2));
    EXPECT_TRUE(parsed({"capture", "area", "--last"}).lastArea);
    const CommandLine piped = parsed({"capture", "area", "--save", "-", "--delay", "2"});
    // A dash as the save path means standard output: it sets the flag and leaves savePath empty,
    // instead of naming a file called - in the working folder.
    EXPECT_TRUE(piped.toStdout);
    EXPECT_FALSE(piped.savePath);
    EXPECT_EQ(piped.delaySeconds, 2);
    EXPECT_FALSE(piped.directCapture());  // a pick after the wait
    EXPECT_TRUE(parsed({"capture", "area", "--stdout"}).toStdout);
    // Zero is the lowest delay allowed and is not treated as a missing value.
    EXPECT_EQ(parsed({"capture", "area", "--delay=0"}).delaySeconds, 0);
    EXPECT_TRUE(parsed({"--list-displays"}).listDisplays);
    // The path is resolved against the working folder just as for --save. --no-window may go with
    // it, though a command may not.
    EXPECT_EQ(parsed({"--take-clipboard", "shot.png", "--no-window"}).takeClipboard, QString("/work/dir/shot.png"));
    EXPECT_EQ(regionText(QRect(-5, 7, 30, 40)), "30x40+-5+7");
    // Writing a region and parsing it back has to give the same rectangle, negative coordinates
    // included.
    EXPECT_EQ(parseRegion(regionText(QRect(-5, 7, 30, 40))), QRect(-5, 7, 30, 40));
}

TEST(CommandLine, ScreenOverlayNamesAScreenOrAll)
{
    // There are three states: the bare option gives a value that is present but empty, a name
    // gives that name, and without the option the optional holds nothing. An empty optional
    // doesn't compare equal to QString(), so the first check tells the bare option from a missing
    // one.
    EXPECT_EQ(parseCommandLine({"--screen-overlay"}, "/").line->screenOverlay, QString());
    EXPECT_EQ(parseCommandLine({"--screen-overlay=Top"}, "/").line->screenOverlay, QString("Top"));
    EXPECT_FALSE(parseCommandLine({}, "/").line->screenOverlay);
}

TEST(CommandLine, HelpAndVersionWinOverTheRest)
{
    // The second list lacks a target and the third has an unknown command. Each would be an error
    // by itself, so help has to win whether it comes before or after the mistake.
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
    // Read and execute without write: the folder can be entered and listed, but no file can be
    // made in it.
    QFile::setPermissions(root + "/locked", QFile::ReadOwner | QFile::ExeOwner);
    // The target is never created. A check for existence that follows links would find nothing
    // there, so the link itself has to be noticed.
    QFile::link(root + "/elsewhere.png", root + "/link.png");
    QFile existing(root + "/existing.png");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    EXPECT_FALSE(savePathProblem(root + "/new.png"));
    // The path check has no objection to a name without an extension.
    EXPECT_FALSE(savePathProblem(root + "/no-extension"));
    // Each row breaks one rule, either in the parent folder (missing, or really a file) or in the
    // target itself (a folder, a link, an existing file). The message is built from a fixed
    // prefix, the full path and this reason.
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
    // Gives the owner write permission back before QTemporaryDir removes the tree at the end of
    // the scope.
    QFile::setPermissions(root + "/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// What the binary answers before it needs a display or a running instance.
TEST(CommandLine, TheBinaryAnswersHelpVersionAndBadArguments)
{
    // Runs the binary in an environment stripped of the display variables, so that the session the
    // tests run in can't lend it a display. DISPLAY is put back only when the caller names one.
    const auto run = [](const QStringList& arguments, QByteArray* out, QByteArray* err, const QString& display = {}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("KESTRUM_PLATFORM");
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        // If set, this would choose Qt's platform whatever the display variables say.
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("KESTRUM_BINARY_DIR") + "/bin/kestrum", arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        *out = process.readAllStandardOutput();
        *err = process.readAllStandardError();
        // The exit code means nothing after a crash; -1 matches none of the codes expected below.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    QByteArray out, err;
    ASSERT_EQ(run({"--help"}, &out, &err), 0);
    // Only the presence of each word is checked, so the help text may be laid out anew without
    // touching the test.
    for (const char* word : {"capture area|window|display", "record area|window|display", "stop", "quit", "--save PATH",
                             "--no-window", "--help", "--version", "Exit status", "--display NAME", "--all",
                             "--active", "--region WxH+X+Y", "--last", "--stdout", "--save -", "--no-clipboard",
                             "--delay SECONDS", "--list-displays", "--take-clipboard FILE"})
        EXPECT_TRUE(out.contains(word)) << word;
    EXPECT_TRUE(err.isEmpty());

    ASSERT_EQ(run({"--version"}, &out, &err), 0);
    EXPECT_TRUE(out.startsWith("kestrum ")) << out.toStdString();

    // Rows that leave out the display get an empty one, which run takes as no display at all. The
    // first two rows exit with 2 because the arguments themselves are refused; the last two have
    // good arguments and exit with 1 for want of a display.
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
        // The whole of stderr is compared, so an extra warning from a library fails the case as
        // well.
        EXPECT_EQ(err.toStdString(), c.message);
        EXPECT_TRUE(out.isEmpty());
    }
}
