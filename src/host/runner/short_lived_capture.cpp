/*
 * Takes one screenshot in this process and delivers it, lists the displays, and recognises the
 * files used to pass a picture on for the clipboard. runShortLivedCapture resolves the target,
 * takes the shot and gives deliverShot handOffClipboard as its way to copy. That function writes
 * the PNG to the runtime folder and starts this same program detached with the file's path;
 * isClipboardHandOff tests a path against the same folder and name pattern.
 */
#include "host/runner/short_lived_capture.h"

#include "host/capture/direct_shot.h"
#include "host/capture/last_area.h"
#include "host/runner/display_list.h"
#include "host/runner/shot_delivery.h"
#include "platform/platform_factory.h"
#include "platform/safe_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

namespace kestrum::host {

namespace {

const QString kHandOffPrefix = QStringLiteral("kestrum-shot-");

QString runtimeFolder() { return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation); }

// Leaves the PNG for a background Kestrum to put on the clipboard.
std::optional<QString> handOffClipboard(const QByteArray& png)
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty())
        return QStringLiteral("there is no runtime folder to hand it over through");
    // A fresh UUID gives each hand-off its own name, so captures running at once do not collide.
    const QString name = kHandOffPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
    const platform::FileWriteResult written =
        platform::writeNewFile(QDir(folder).filePath(name), png, platform::FileAccess::ownerOnly);
    if (!written.ok())
        return written.message;
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments({QStringLiteral("--no-window"), QStringLiteral("--take-clipboard"), written.path});
    // The detached process outlives this one; with inherited streams, a caller reading this
    // command's output to its end would keep waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setWorkingDirectory(QDir::homePath());
    if (!process.startDetached()) {
        // Nobody will take the file over if the start failed, so it is removed here.
        QFile::remove(written.path);
        return QStringLiteral("Kestrum could not be started to keep it");
    }
    return std::nullopt;
}

}  // namespace

CommandOutcome runShortLivedCapture(const CommandLine& line)
{
    QString problem;
    const std::optional<DirectTarget> target = directTargetOf(line, storedLastArea(), &problem);
    if (!target)
        return CommandOutcome::failed(problem);
    const DirectShot shot = takeDirectShot(platform::sharedPlatform(), *target);
    if (!shot.ok())
        return shotFailure(shot);
    return deliverShot(line, shot.png, handOffClipboard);
}

CommandOutcome listDisplays()
{
    const platform::ScreenList screens = platform::sharedPlatform()->screens().screens();
    if (screens.isEmpty())
        return CommandOutcome::failed(QStringLiteral("there are no displays"));
    return CommandOutcome::done(displayListText(screens));
}

bool isClipboardHandOff(const QString& path)
{
    // Judges the name and place, not the content or whether the file exists. With /run/user/1000
    // as the runtime folder, /run/user/1000/kestrum-shot-a.png passes, while the same name one
    // folder deeper does not; a symbolic link is refused.
    const QFileInfo file(path);
    const QString folder = runtimeFolder();
    return !folder.isEmpty() && file.fileName().startsWith(kHandOffPrefix) &&
           file.fileName().endsWith(QLatin1String(".png")) && !file.isSymLink() &&
           QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(folder);
}

}  // namespace kestrum::host
