/*
 * Maps the desktop's name to a settings program and starts it. The lookup takes the name as an
 * argument and touches no environment, while the launcher reads the variable, resolves the program
 * and logs each outcome.
 */
#include "host/utils/permissions_privacy_settings.h"

#include <QDebug>
#include <QProcess>
#include <QStandardPaths>

namespace kestrum::host {

std::optional<PrivacySettingsCommand> privacySettingsCommand(const QString& currentDesktop)
{
    struct Known {
        const char* desktop;
        PrivacySettingsCommand command;
    };
    static const Known known[] = {
        {"GNOME", {QStringLiteral("gnome-control-center"), {QStringLiteral("privacy")}}},
        {"X-Cinnamon", {QStringLiteral("cinnamon-settings"), {QStringLiteral("privacy")}}},
    };
    // The order of the list decides: "ubuntu:GNOME" finds no row for "ubuntu", then matches the
    // GNOME row. An empty value gives no entries and so no command.
    const QStringList desktops = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& desktop : desktops) {
        for (const Known& k : known) {
            if (desktop.compare(QLatin1String(k.desktop), Qt::CaseInsensitive) == 0)
                return k.command;
        }
    }
    return std::nullopt;
}

void launchPrivacySettings()
{
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    const std::optional<PrivacySettingsCommand> command = privacySettingsCommand(desktop);
    if (!command) {
        qInfo().noquote() << QStringLiteral("No privacy settings known for the desktop \"%1\"; nothing to open")
                                 .arg(desktop);
        return;
    }
    // findExecutable gives an empty string when the program is not on the PATH; that case and a
    // failed start end in the same message.
    const QString program = QStandardPaths::findExecutable(command->program);
    if (program.isEmpty() || !QProcess::startDetached(program, command->arguments)) {
        qInfo().noquote() << QStringLiteral("Could not start the privacy settings (%1)").arg(command->program);
        return;
    }
    qInfo().noquote() << QStringLiteral("Opened the privacy settings with %1").arg(command->program);
}

}  // namespace kestrum::host
