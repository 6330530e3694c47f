#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrum::host {

// What a start of kestrum asks for. Without a command it starts Kestrum (or
// brings the running one's window forward).
struct CommandLine {
    enum class Command { none, capture, record, stop, quit };

    Command command = Command::none;
    // "area", "window" or "display" for capture and record.
    QString target;
    // Absolute; capture only.
    std::optional<QString> savePath;
    // The PNG goes to standard output instead of a file (--stdout, --save -).
    bool toStdout = false;
    bool noClipboard = false;
    // Seconds before the overlays show or the shot is taken (0 to 60).
    int delaySeconds = 0;
    // What a capture takes without a pick: one display by name or all of
    // them, the focused window, a rectangle of layout points, the last area.
    std::optional<QString> displayName;
    bool allDisplays = false;
    bool activeWindow = false;
    std::optional<QRect> region;
    bool lastArea = false;
    bool listDisplays = false;
    // --take-clipboard FILE: Kestrum's own, for a screenshot taken by a
    // short-lived process: the running Kestrum puts the PNG in FILE on the
    // clipboard (and removes the file), as it outlives the process.
    std::optional<QString> takeClipboard;
    bool noWindow = false;
    // --screen-overlay[=NAME]: the per-screen overlay windows at start, over
    // every screen (empty name) or the one called NAME; for trying them by hand.
    std::optional<QString> screenOverlay;
    bool help = false;
    bool version = false;

    // Whether the command needs a running Kestrum (one is started for it when
    // there is none).
    bool needsInstance() const { return command == Command::capture || command == Command::record; }
    // A capture whose target is named on the command line: no overlays.
    bool directCapture() const
    {
        return command == Command::capture && (displayName || allDisplays || activeWindow || region || lastArea);
    }
};

// The exit status and what a command prints: message on stderr, output (for
// example a saved file's path) on stdout. Each is at most one line.
struct CommandOutcome {
    static constexpr int kDone = 0;
    static constexpr int kFailed = 1;  // also cancelled
    static constexpr int kBadArguments = 2;

    int exitCode = kDone;
    QString message;
    QString output;

    static CommandOutcome done(QString output = {}) { return {kDone, {}, std::move(output), {}}; }
    static CommandOutcome failed(QString message) { return {kFailed, std::move(message), {}, {}}; }
    static CommandOutcome badArguments(QString message) { return {kBadArguments, std::move(message), {}, {}}; }

    // Raw bytes for standard output (a PNG for --stdout), written before output.
    QByteArray data;
};

struct ParsedCommandLine {
    std::optional<CommandLine> line;
    // Set when line is not: one line saying what is wrong.
    QString error;
};

// Parses the arguments after the program name. A relative --save path is
// taken relative to workingDirectory.
ParsedCommandLine parseCommandLine(const QStringList& arguments, const QString& workingDirectory);

// "WxH+X+Y" (X and Y may be negative, as in "+-10"); none when the text is
// not one or a side is not positive.
std::optional<QRect> parseRegion(const QString& text);
QString regionText(const QRect& region);

// The text of --help.
QString commandLineHelp();

// Why a screenshot cannot be written at path (absolute), or nothing when it
// can: the folder must exist and be writable, and nothing may have the name
// yet (the file is created new; an existing file is never overwritten, and a
// link there would send it somewhere else).
std::optional<QString> savePathProblem(const QString& path);

// The dashboard's name of a capture target ("area" is "rectangle", "display"
// is "fullscreen").
QString captureModeFor(const QString& target);
// The dashboard's name of a recording target ("display" is "fullscreen").
QString recordingModeFor(const QString& target);

}  // namespace kestrum::host
