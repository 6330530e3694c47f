#pragma once

#include <QString>

#include <optional>

namespace kestrum::app {

// What a save panel saves: each kind remembers its own folder.
enum class SavedKind { screenshot, recording };

// The folder the save panel last saved this kind of file into, kept in the
// preferences, while it is still a folder.
std::optional<QString> lastSaveFolder(SavedKind kind);
// Remembers the folder of a file the save panel has just written.
void rememberSaveFolder(SavedKind kind, const QString& savedFile);

}  // namespace kestrum::app
