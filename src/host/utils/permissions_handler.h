#pragma once

#include <QString>

#include <optional>

namespace kestrum::host {

// Folder access and the folder and save dialogs behind the permissions
// channel. Keeps no state between calls. The dialogs are Qt's own (not the
// desktop's), so they look and behave the same on every desktop.
class PermissionsHandler {
public:
    // Whether a new file (".kestrum_test_access_" and a random part) can be
    // created, written and deleted in directory. A failure is logged.
    bool checkFileAccessPermission(const QString& directory);
    // Opens a folder panel starting in directory and returns at once; the
    // user's answer is only logged.
    void requestFileAccessPermission(const QString& directory);
    // Starts the desktop's privacy settings where a tool for it is known,
    // otherwise only logs.
    void openSecurityPreferences();
    // Modal folder panel: the chosen folder, or nullopt when cancelled.
    std::optional<QString> selectFolder();
    // The save panel's own texts; an empty one keeps the English default.
    struct SavePanelTexts {
        QString title;
        QString acceptLabel;
        QString filterName;
    };
    // Modal save panel for a PNG file: the chosen path, always ending in
    // ".png" (any case), or nullopt when cancelled.
    std::optional<QString> saveFile(const QString& fileName, const std::optional<QString>& initialDirectory,
                                    const SavePanelTexts& texts = {});
};

}  // namespace kestrum::host
