#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrum::host {

// A program that opens a desktop's privacy settings, with its arguments.
struct PrivacySettingsCommand {
    QString program;
    QStringList arguments;
    bool operator==(const PrivacySettingsCommand&) const = default;
};

// The settings tool of the desktop named by currentDesktop (the
// colon-separated XDG_CURRENT_DESKTOP value), or nullopt for desktops whose
// tool is not known. Only programs from a fixed table are ever named.
std::optional<PrivacySettingsCommand> privacySettingsCommand(const QString& currentDesktop);

// Starts the current desktop's privacy settings, detached, when its tool is
// known and installed; otherwise logs that there is nothing to open.
void launchPrivacySettings();

}  // namespace kestrum::host
