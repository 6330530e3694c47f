/*
 * Turns the words after the program name into a CommandLine or into one line of error text. A loop
 * in parseCommandLine first sorts the arguments into options and positional words and checks
 * option values on their own. The code after the loop reads the command and its target from the
 * positionals and checks which options go together, so options may stand before or after the
 * command. parseRegion and regionText read and write the same rectangle text. The parser never
 * looks at the disk; savePathProblem does that separately, and the mode functions translate
 * targets for the command channel.
 */
#include "host/runner/command_line.h"

#include "channel/contracts/commands_contract.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kestrum::host {

namespace {

using Command = CommandLine::Command;

struct CommandName {
    const char* name;
    Command command;
};

// The words accepted as the first positional. Command::none has no entry, as it stands for no word
// at all. Names are compared whole and with case, so "Stop" is an unknown command.
constexpr CommandName kCommands[] = {
    {"capture", Command::capture},
    {"record", Command::record},
    {"stop", Command::stop},
    {"quit", Command::quit},
};

// The same three words are compared again as plain text in parseCommandLine, captureModeFor and
// recordingModeFor, so a new target has to be added there too.
const QStringList& targets()
{
    static const QStringList names{QStringLiteral("area"), QStringLiteral("window"), QStringLiteral("display")};
    return names;
}

ParsedCommandLine failure(QString error) { return {std::nullopt, std::move(error)}; }

// The largest --delay accepted, itself included. The help text spells out the 60, so the two have
// to change together.
constexpr int kMaxDelaySeconds = 60;

// The value of "--name VALUE" or "--name=VALUE" at arguments[i] (i moves past
// a separate value); none when there is no value.
std::optional<QString> optionValue(const QStringList& arguments, int& i, const QString& name)
{
    const QString& argument = arguments.at(i);
    if (argument == name) {
        if (i + 1 >= arguments.size())
            return std::nullopt;
        // The next argument is taken whatever it looks like, so a value may begin with a dash.
        // That is how "--save -" and "--display -x" get their values, and the caller's loop never
        // sees the value as an option of its own.
        return arguments.at(++i);
    }
    // Skips the name and one '='. For "--display=a=b" the name has 9 characters, so the value
    // starts at index 10 and is "a=b". With nothing after the '=' the result is an empty string,
    // not none, so callers test for both.
    return argument.mid(name.size() + 1);
}

// Matches the bare name or the name followed directly by '='. "--delay" and "--delay=5" match,
// "--delays" does not and ends up as an unknown option. The size test keeps at() inside the
// string.
bool isOption(const QString& argument, const char* name)
{
    const QLatin1String n(name);
    return argument == n || (argument.startsWith(n) && argument.size() > n.size() && argument.at(n.size()) == u'=');
}

// Which option names the target, for the messages.
QString targetOption(const CommandLine& line)
{
    if (line.displayName)
        return QStringLiteral("--display");
    if (line.allDisplays)
        return QStringLiteral("--all");
    if (line.activeWindow)
        return QStringLiteral("--active");
    if (line.region)
        return QStringLiteral("--region");
    // What is left when no other target is set. The answer is right only when exactly one target
    // option was given, which the caller checks with targetOptionCount first.
    return QStringLiteral("--last");
}

// Counts the kinds of target given, not how often each was typed: "--all --all" is 1, "--all
// --last" is 2.
int targetOptionCount(const CommandLine& line)
{
    return int(line.displayName.has_value()) + int(line.allDisplays) + int(line.activeWindow) +
           int(line.region.has_value()) + int(line.lastArea);
}

}  // namespace

// Stops at the first problem. Bad option values are therefore reported in the order typed, and
// before any complaint about the command or about options that do not go together.
ParsedCommandLine parseCommandLine(const QStringList& arguments, const QString& workingDirectory)
{
    CommandLine line;
    QStringList positional;
    // Kept as typed until the loop is over, because its meaning depends on the command and on
    // --stdout, which may both come later.
    std::optional<QString> save;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" and an empty argument count as positional words, as does everything after
        // "--". An empty first word is then reported as an unknown command instead of being
        // skipped.
        if (optionsEnded || argument.isEmpty() || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            positional.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.help = true;
        } else if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            line.version = true;
        } else if (argument == QLatin1String("--no-window")) {
            line.noWindow = true;
        } else if (argument == QLatin1String("--list-displays")) {
            line.listDisplays = true;
        } else if (argument == QLatin1String("--stdout")) {
            line.toStdout = true;
        } else if (argument == QLatin1String("--no-clipboard")) {
            line.noClipboard = true;
        } else if (argument == QLatin1String("--all")) {
            line.allDisplays = true;
        } else if (argument == QLatin1String("--active")) {
            line.activeWindow = true;
        } else if (argument == QLatin1String("--last")) {
            line.lastArea = true;
        } else if (isOption(argument, "--take-clipboard")) {
            const std::optional<QString> value = optionValue(arguments, i, QStringLiteral("--take-clipboard"));
            if (!value || value->isEmpty())
                return failure(QStringLiteral("--take-clipboard needs a file path"));
            // Made absolute here, so that the path still means the same file in a process with
            // another working directory. An already absolute path only gets cleaned. A repeated
            // option replaces the earlier path.
            line.takeClipboard = QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(*value));
        } else if (isOption(argument, "--display")) {
            const std::optional<QString> value = optionValue(arguments, i, QStringLiteral("--display"));
            if (!value || value->isEmpty())
                return failure(QStringLiteral("--display needs a display name (see kestrum --list-displays)"));
            if (line.displayName)
                return failure(QStringLiteral("--display is given more than once"));
            // Taken as typed; whether a display has this name is not known here.
            line.displayName = *value;
        } else if (isOption(argument, "--region")) {
            const std::optional<QString> value = optionValue(arguments, i, QStringLiteral("--region"));
            if (!value || value->isEmpty())
                return failure(QStringLiteral("--region needs a rectangle WxH+X+Y"));
            if (line.region)
                return failure(QStringLiteral("--region is given more than once"));
            line.region = parseRegion(*value);
            if (!line.region)
                return failure(QStringLiteral("--region '%1' is not a rectangle WxH+X+Y with a positive width and height")
                                   .arg(*value));
        } else if (isOption(argument, "--delay")) {
            const std::optional<QString> value = optionValue(arguments, i, QStringLiteral("--delay"));
            bool number = false;
            // number stays false when the value is missing, is not a whole number or overflows an
            // int, so the one test below covers all of these. A repeated --delay replaces the
            // earlier one.
            const int seconds = value ? value->toInt(&number) : 0;
            if (!number || seconds < 0 || seconds > kMaxDelaySeconds)
                return failure(QStringLiteral("--delay needs whole seconds from 0 to %1").arg(kMaxDelaySeconds));
            line.delaySeconds = seconds;
        } else if (argument == QLatin1String("--screen-overlay") || argument.startsWith(QLatin1String("--screen-overlay="))) {
            // The name is accepted only after '=', since the option also works without one: in
            // "--screen-overlay capture" the second word stays the command. Without '=' section()
            // gives an empty string, which still sets the optional and so differs from the option
            // not being given.
            line.screenOverlay = argument.section(QLatin1Char('='), 1);
        } else if (argument == QLatin1String("--save") || argument.startsWith(QLatin1String("--save="))) {
            if (save)
                return failure(QStringLiteral("--save is given more than once"));
            QString value;
            if (argument == QLatin1String("--save")) {
                if (i + 1 >= arguments.size())
                    return failure(QStringLiteral("--save needs a file path"));
                // argument still refers to the option itself, as only the index moves on. The
                // increment keeps the loop from reading the path as a command or an option.
                value = arguments.at(++i);
            } else {
                value = argument.mid(int(qstrlen("--save=")));
            }
            if (value.isEmpty())
                return failure(QStringLiteral("--save needs a file path"));
            save = value;
        } else {
            return failure(QStringLiteral("unknown option '%1'").arg(argument));
        }
    }
    // Returns before the positionals are read, so "kestrum capture --help" works without a target
    // and leaves command at none. A bad option anywhere in the arguments has already failed above.
    if (line.help || line.version)
        return {line, {}};
    if (line.listDisplays) {
        if (!positional.isEmpty() || save || line.toStdout)
            return failure(QStringLiteral("--list-displays goes alone"));
        return {line, {}};
    }

    if (!positional.isEmpty()) {
        // Positionals are used up from the front: command first, then the target for capture and
        // record. Whatever remains after that is an error.
        const QString name = positional.takeFirst();
        bool known = false;
        for (const CommandName& c : kCommands) {
            if (name == QLatin1String(c.name)) {
                line.command = c.command;
                known = true;
            }
        }
        if (!known)
            return failure(QStringLiteral("unknown command '%1'").arg(name));
        if (line.command == Command::capture || line.command == Command::record) {
            if (positional.isEmpty())
                return failure(QStringLiteral("%1 needs a target: area, window or display").arg(name));
            line.target = positional.takeFirst();
            // Both texts go into one arg() call, so a "%1" typed by the user stays plain text and
            // is not filled in by a second call.
            if (!targets().contains(line.target))
                return failure(QStringLiteral("unknown %1 target '%2' (use area, window or display)").arg(name, line.target));
        }
        // stop and quit take no target, so "stop area" fails here with "area" as the unexpected
        // argument.
        if (!positional.isEmpty())
            return failure(QStringLiteral("unexpected argument '%1'").arg(positional.first()));
    }

    if (line.takeClipboard && line.command != Command::none)
        return failure(QStringLiteral("--take-clipboard goes without a command"));
    const bool capture = line.command == Command::capture;
    if (save) {
        if (!capture)
            return failure(QStringLiteral("--save goes only with capture"));
        // "--save -" becomes toStdout and leaves savePath unset, so later code has one flag to
        // look at for both spellings. A toStdout already set at this point can only come from
        // --stdout.
        if (*save == QLatin1String("-")) {
            if (line.toStdout)
                return failure(QStringLiteral("--stdout and --save - are the same; give one"));
            line.toStdout = true;
        } else if (line.toStdout) {
            return failure(QStringLiteral("--stdout and --save PATH go to different places; give one"));
        } else {
            // For example "../a.png" typed in /tmp/shots becomes "/tmp/a.png".
            line.savePath = QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(*save));
        }
    }
    if (!capture) {
        // Names only the first option that does not fit, in this order. A --save without capture
        // has failed above, so toStdout here means --stdout was typed. "--delay 0" equals the
        // default and passes with any command.
        const char* only = line.toStdout       ? "--stdout"
                           : line.noClipboard  ? "--no-clipboard"
                           : line.delaySeconds ? "--delay"
                                               : nullptr;
        if (only)
            return failure(QStringLiteral("%1 goes only with capture").arg(QLatin1String(only)));
    }
    if (targetOptionCount(line) > 1)
        return failure(QStringLiteral("give one of --display, --all, --active, --region and --last"));
    // With exactly one target option left, each belongs to one target word: "capture window
    // --region 10x10+0+0" fails because --region wants area. The option does not imply the command
    // or the target; both must be typed.
    if (targetOptionCount(line) == 1) {
        const QString option = targetOption(line);
        const QString wanted = line.displayName || line.allDisplays ? QStringLiteral("display")
                               : line.activeWindow                  ? QStringLiteral("window")
                                                                    : QStringLiteral("area");
        if (!capture || line.target != wanted)
            return failure(QStringLiteral("%1 goes only with capture %2").arg(option, wanted));
    }
    return {line, {}};
}

// Reads "640x360+1920+0" as width 640, height 360, x 1920, y 0. The plus signs are separators, so
// a negative position follows one, as in "100x50+-10+0".
std::optional<QRect> parseRegion(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d+)x(\d+)\+(-?\d+)\+(-?\d+)$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok[4] = {};
    const int w = match.captured(1).toInt(&ok[0]), h = match.captured(2).toInt(&ok[1]);
    const int x = match.captured(3).toInt(&ok[2]), y = match.captured(4).toInt(&ok[3]);
    // The pattern accepts digit runs of any length, so a number too large for an int is caught
    // here through its ok flag. The pattern allows no sign on the sides, which leaves zero as the
    // size to refuse.
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || w <= 0 || h <= 0)
        return std::nullopt;
    return QRect(x, y, w, h);
}

// Writes the form parseRegion reads, a negative position included: x -10 gives "+-10". A region
// with positive sides survives the round trip unchanged.
QString regionText(const QRect& region)
{
    return QStringLiteral("%1x%2+%3+%4").arg(region.width()).arg(region.height()).arg(region.x()).arg(region.y());
}

// Written by hand, so it has to follow changes to the options, the delay limit and the exit codes
// in CommandOutcome.
QString commandLineHelp()
{
    return QStringLiteral(
        "Usage: kestrum [COMMAND] [OPTIONS]\n"
        "\n"
        "Screenshots and screen recordings on X11 and Wayland. Without a command,\n"
        "starts Kestrum or brings the running Kestrum's window to the front. Commands\n"
        "are carried out by the running Kestrum (which is started when there is none);\n"
        "the command returns when they are done. A screenshot whose target is named\n"
        "below (--display, --all, --active, --region, --last) shows no overlays; with\n"
        "no Kestrum running it is taken by this process alone, without a main window.\n"
        "\n"
        "Commands:\n"
        "  capture area|window|display  Take a screenshot of an area, a window or a\n"
        "                               display picked on the overlays; it goes to the\n"
        "                               clipboard and into the main window\n"
        "  record area|window|display   Start recording an area, a window or a display\n"
        "                               picked on the overlays; returns once it runs\n"
        "  stop                         Stop the running recording (or cancel a\n"
        "                               screenshot's --delay), print its file and show\n"
        "                               it in the main window\n"
        "  quit                         Quit the running Kestrum\n"
        "\n"
        "Screenshot targets (no overlays):\n"
        "  capture display --display NAME\n"
        "                 The display called NAME (as --list-displays prints it)\n"
        "  capture display --all\n"
        "                 Every display, as one picture of the whole layout\n"
        "  capture window --active\n"
        "                 The focused window (X11; a Wayland desktop names none)\n"
        "  capture area --region WxH+X+Y\n"
        "                 A rectangle in layout pixels (logical, as --list-displays\n"
        "                 gives the displays); cut to the display holding most of it\n"
        "  capture area --last\n"
        "                 The area last confirmed on the overlays again\n"
        "\n"
        "Options:\n"
        "  --save PATH    Write the screenshot to PATH as PNG (no save panel, no\n"
        "                 automatic save); the folder must exist, the file not\n"
        "  --save -, --stdout\n"
        "                 Write the PNG to standard output (not to a terminal)\n"
        "  --no-clipboard Leave the clipboard as it is\n"
        "  --delay SECONDS\n"
        "                 Wait 0 to 60 seconds before the overlays or the shot; the\n"
        "                 main window counts down, and kestrum stop cancels it\n"
        "  --list-displays\n"
        "                 Print each display, one a line, tab-separated: name,\n"
        "                 logical geometry WxH+X+Y, scale, physical size WxH\n"
        "  --take-clipboard FILE\n"
        "                 Put the PNG in FILE on the clipboard and remove FILE (how a\n"
        "                 screenshot taken without a running Kestrum stays there)\n"
        "  --no-window    Leave the main window where it is (with no command: start\n"
        "                 Kestrum without showing its window)\n"
        "  --screen-overlay[=NAME]\n"
        "                 Show the per-screen overlay windows over every screen or the\n"
        "                 one called NAME (for trying them by hand)\n"
        "  -h, --help     Show this help and exit\n"
        "  -v, --version  Show the version and exit\n"
        "\n"
        "Exit status: 0 done, 1 cancelled or failed, 2 bad arguments.\n");
}

std::optional<QString> savePathProblem(const QString& path)
{
    const QFileInfo file(path);
    // Has to come first, because the other tests follow links: a link to a missing file would
    // count as not existing and pass as a free name.
    if (file.isSymLink())
        return QStringLiteral("cannot save to %1: it is a symbolic link").arg(path);
    if (file.isDir())
        return QStringLiteral("cannot save to %1: it is a folder").arg(path);
    // The part of the path before the file name. Its tests run from the general to the particular,
    // so that the message names the first thing in the way.
    const QFileInfo folder(file.absolutePath());
    if (!folder.exists())
        return QStringLiteral("cannot save to %1: the folder %2 does not exist").arg(path, folder.filePath());
    if (!folder.isDir())
        return QStringLiteral("cannot save to %1: %2 is not a folder").arg(path, folder.filePath());
    if (!folder.isWritable())
        return QStringLiteral("cannot save to %1: the folder %2 is not writable").arg(path, folder.filePath());
    // Tested last, so a passing path has a usable folder and a free name at this moment. Nothing
    // is created or reserved.
    if (file.exists())
        return QStringLiteral("cannot save to %1: it already exists").arg(path);
    return std::nullopt;
}

QString captureModeFor(const QString& target)
{
    if (target == QLatin1String("area"))
        return contracts::commands::mode::rectangle;
    if (target == QLatin1String("display"))
        return contracts::commands::mode::fullscreen;
    // "window" has the same name on both sides and passes through, as would any word not listed.
    return target;
}

// Differs from captureModeFor in "area", which passes through unchanged here instead of becoming
// the rectangle mode.
QString recordingModeFor(const QString& target)
{
    if (target == QLatin1String("display"))
        return contracts::commands::mode::fullscreen;
    return target;
}

}  // namespace kestrum::host
