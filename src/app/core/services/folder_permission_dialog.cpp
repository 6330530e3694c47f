/*
 * Shows a warning that a folder needs access permission, with a button that opens the system's
 * security preferences; it returns at once and reports no choice to the caller.
 */
#include "core/services/folder_permission_dialog.h"

#include "core/services/detached_task.h"
#include "features/permissions/permissions_service.h"

#include <QMessageBox>
#include <QPushButton>

namespace kestrum::app {

void showFolderPermissionDialog(QWidget* parent)
{
    auto* dialog = new QMessageBox(parent);
    dialog->setObjectName(QStringLiteral("FolderPermissionDialog"));
    // Nobody keeps the pointer after this function returns, so the dialog deletes itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_WindowPropagation);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setWindowTitle(QStringLiteral("Permission Required"));
    dialog->setText(QStringLiteral(
        "Kestrum needs permission to access this folder. Please grant \"Full Disk Access\" to Kestrum in System "
        "Preferences."));
    dialog->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* openSettings = dialog->addButton(QStringLiteral("Open Settings"), QMessageBox::AcceptRole);
    // Captures nothing from the dialog, so the request can outlive it; runDetached logs a failure.
    QObject::connect(openSettings, &QPushButton::clicked, [] {
        runDetached(PermissionsService::instance().openSecurityPreferences(),
                    QStringLiteral("FilePathService: Failed to open security preferences"));
    });
    dialog->open();
}

}  // namespace kestrum::app
