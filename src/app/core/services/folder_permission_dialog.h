#pragma once

class QWidget;

namespace kestrum::app {

// Tells the user that a chosen folder cannot be written and offers the
// desktop's privacy settings. Returns at once; the dialog deletes itself.
void showFolderPermissionDialog(QWidget* parent);

}  // namespace kestrum::app
