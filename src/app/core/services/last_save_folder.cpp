/*
 * Keeps one preference per kind of saved file with the folder last used, and checks on reading
 * that the folder still exists.
 */
#include "core/services/last_save_folder.h"

#include "core/services/preference_keys.h"
#include "core/services/preferences_store.h"

#include <QFileInfo>
#include <QSettings>

namespace kestrum::app {

namespace {

QString keyOf(SavedKind kind)
{
    return QString::fromLatin1(kind == SavedKind::screenshot ? prefs::lastScreenshotSaveFolder
                                                             : prefs::lastRecordingSaveFolder);
}

}  // namespace

std::optional<QString> lastSaveFolder(SavedKind kind)
{
    const QString folder = QSettings().value(keyOf(kind)).toString();
    // A folder removed since, or a stored value that was never one, is passed over.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

void rememberSaveFolder(SavedKind kind, const QString& savedFile)
{
    // For "/home/u/Pictures/a.png" this is "/home/u/Pictures".
    const QString folder = QFileInfo(savedFile).absolutePath();
    // Saving again into the same folder skips the write, which would copy and verify the whole
    // preferences file.
    if (QSettings().value(keyOf(kind)).toString() != folder)
        PreferencesStore::setValue(keyOf(kind), folder);
}

}  // namespace kestrum::app
