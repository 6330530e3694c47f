/*
 * Translates between a command line and a direct shot: which target to take, how a failed shot is
 * reported, and where the finished PNG goes. directTargetOf comes before the shot, shotFailure or
 * deliverShot after it. The clipboard is reached only through the copy function passed in, so the
 * caller decides how that is done.
 */
#include "host/runner/shot_delivery.h"

#include "platform/safe_file.h"

namespace kestrum::host {

std::optional<DirectTarget> directTargetOf(const CommandLine& line, const std::optional<QRect>& lastArea,
                                           QString* problem)
{
    using Kind = DirectTarget::Kind;
    // The first match wins: with both a display name and a region set, the display is taken and
    // the region ignored.
    if (line.displayName)
        return DirectTarget{Kind::display, *line.displayName, {}};
    if (line.allDisplays)
        return DirectTarget{Kind::allDisplays, {}, {}};
    if (line.activeWindow)
        return DirectTarget{Kind::activeWindow, {}, {}};
    if (line.region)
        return DirectTarget{Kind::region, {}, *line.region};
    if (line.lastArea && lastArea)
        return DirectTarget{Kind::region, {}, *lastArea};
    if (problem)
        *problem = line.lastArea ? QStringLiteral("no area has been confirmed on the overlays yet")
                                 : QStringLiteral("the command names nothing to capture");
    return std::nullopt;
}

CommandOutcome shotFailure(const DirectShot& shot)
{
    // A target that cannot be used is reported as bad arguments, other failures as a failed
    // command.
    if (shot.badTarget)
        return CommandOutcome::badArguments(shot.problem);
    return CommandOutcome::failed(QStringLiteral("screenshot failed: ") + shot.problem);
}

CommandOutcome deliverShot(const CommandLine& line, const QByteArray& png,
                           const std::function<std::optional<QString>(const QByteArray&)>& copy)
{
    CommandOutcome outcome = CommandOutcome::done();
    if (line.savePath) {
        // The file comes first: if it cannot be written, the picture goes neither to standard
        // output nor to the clipboard.
        const platform::FileWriteResult written = platform::writeNewFile(*line.savePath, png);
        if (!written.ok())
            return CommandOutcome::failed(QStringLiteral("screenshot failed: ") + written.message);
        outcome.output = written.path;
    }
    if (line.toStdout)
        outcome.data = png;
    if (!line.noClipboard && copy) {
        // The file or the picture is there already: a clipboard that refuses
        // is said, with the status of a failure.
        if (const std::optional<QString> problem = copy(png)) {
            // Only the status and message change; a saved path or the data for standard output
            // stays in the outcome.
            outcome.exitCode = CommandOutcome::kFailed;
            outcome.message = QStringLiteral("the screenshot is not on the clipboard: ") + *problem;
        }
    }
    return outcome;
}

}  // namespace kestrum::host
