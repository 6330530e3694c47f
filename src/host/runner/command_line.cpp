#include "host/runner/command_line.h"

#include "channel/contracts/commands_contract.h"

#include <QDir>
#include <QFileInfo>

namespace kestrum::host {

namespace {

using Command = CommandLine::Command;

struct CommandName {
    const char* name;
    Command command;
};

constexpr CommandName kCommands[] = {
    {"capture", Command::capture},
    {"record", Command::record},
    {"stop", Command::stop},
    {"quit", Command::quit},
};

const QStringList& targets()
{
    static const QStringList names{QStringLiteral("area"), QStringLiteral("window"), QStringLiteral("display")};
    return names;
}

ParsedCommandLine failure(QString error) { return {std::nullopt, std::move(error)}; }

}  // namespace

ParsedCommandLine parseCommandLine(const QStringList& arguments, const QString& workingDirectory)
{
    CommandLine line;
    QStringList positional;
    std::optional<QString> save;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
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
        } else if (argument == QLatin1String("--screen-overlay") || argument.startsWith(QLatin1String("--screen-overlay="))) {
            line.screenOverlay = argument.section(QLatin1Char('='), 1);
        } else if (argument == QLatin1String("--save") || argument.startsWith(QLatin1String("--save="))) {
            if (save)
                return failure(QStringLiteral("--save is given more than once"));
            QString value;
            if (argument == QLatin1String("--save")) {
                if (i + 1 >= arguments.size())
                    return failure(QStringLiteral("--save needs a file path"));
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
    if (line.help || line.version)
        return {line, {}};

    if (!positional.isEmpty()) {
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
            if (!targets().contains(line.target))
                return failure(QStringLiteral("unknown %1 target '%2' (use area, window or display)").arg(name, line.target));
        }
        if (!positional.isEmpty())
            return failure(QStringLiteral("unexpected argument '%1'").arg(positional.first()));
    }

    if (save) {
        if (line.command != Command::capture)
            return failure(QStringLiteral("--save goes only with capture"));
        line.savePath = QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(*save));
    }
    return {line, {}};
}

QString commandLineHelp()
{
    return QStringLiteral(
        "Usage: kestrum [COMMAND] [OPTIONS]\n"
        "\n"
        "Screenshots and screen recordings on X11 and Wayland. Without a command,\n"
        "starts Kestrum or brings the running Kestrum's window to the front. Commands\n"
        "are carried out by the running Kestrum (which is started when there is none);\n"
        "the command returns when they are done.\n"
        "\n"
        "Commands:\n"
        "  capture area|window|display  Take a screenshot of an area, a window or a\n"
        "                               display picked on the overlays; it goes to the\n"
        "                               clipboard and into the main window\n"
        "  record area|window|display   Start recording an area, a window or a display\n"
        "                               picked on the overlays; returns once it runs\n"
        "  stop                         Stop the running recording, print its file and\n"
        "                               show it in the main window\n"
        "  quit                         Quit the running Kestrum\n"
        "\n"
        "Options:\n"
        "  --save PATH    Write the screenshot to PATH as PNG (no save panel, no\n"
        "                 automatic save); the folder must exist, the file not\n"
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
    if (file.isSymLink())
        return QStringLiteral("cannot save to %1: it is a symbolic link").arg(path);
    if (file.isDir())
        return QStringLiteral("cannot save to %1: it is a folder").arg(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.exists())
        return QStringLiteral("cannot save to %1: the folder %2 does not exist").arg(path, folder.filePath());
    if (!folder.isDir())
        return QStringLiteral("cannot save to %1: %2 is not a folder").arg(path, folder.filePath());
    if (!folder.isWritable())
        return QStringLiteral("cannot save to %1: the folder %2 is not writable").arg(path, folder.filePath());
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
    return target;
}

QString recordingModeFor(const QString& target)
{
    if (target == QLatin1String("display"))
        return contracts::commands::mode::fullscreen;
    return target;
}

}  // namespace kestrum::host
