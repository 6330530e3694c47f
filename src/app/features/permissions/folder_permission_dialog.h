#pragma once

#include <QString>

class QWidget;

namespace kestrum::app {

// Tells the user that a chosen folder cannot be written, and offers to show
// the folder's parent in the file manager, where its permissions can be
// changed. Returns at once; the dialog deletes itself.
void showFolderPermissionDialog(QWidget* parent, const QString& folder);

}  // namespace kestrum::app
