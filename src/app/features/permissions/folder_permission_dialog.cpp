/*
 * Builds a warning box that names the folder, wires one button to the file manager, and shows the
 * box without waiting for an answer. With a null parent the box belongs to no window and keeps the
 * default palette and font.
 */
#include "features/permissions/folder_permission_dialog.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/theme/theme_data.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace kestrum::app {

void showFolderPermissionDialog(QWidget* parent, const QString& folder)
{
    const Localization texts = Localization::of(parent);
    // Allocated on the heap because the box must outlive this function; WA_DeleteOnClose frees it
    // later.
    auto* dialog = new QMessageBox(parent ? parent->window() : nullptr);
    dialog->setObjectName(QStringLiteral("FolderPermissionDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (parent) {
        dialog->setPalette(ThemeData::of(parent).palette());
        dialog->setFont(parent->font());
    }
    dialog->setIcon(QMessageBox::Warning);
    dialog->setWindowTitle(texts.translate(l10n::permissionRequired));
    dialog->setText(texts.translate(l10n::folderPermissionText));
    dialog->setInformativeText(QDir::toNativeSeparators(folder));
    dialog->addButton(texts.translate(l10n::cancel), QMessageBox::RejectRole);
    QPushButton* show = dialog->addButton(texts.translate(l10n::showInFileManager), QMessageBox::AcceptRole);
    show->setObjectName(QStringLiteral("ShowInFileManagerButton"));
    // The parent is where the folder's permissions can be seen and changed.
    const QString parentFolder = QFileInfo(QDir::cleanPath(folder)).absolutePath();
    // The path is captured by value, as the click comes after this function has returned.
    // cleanPath has removed any trailing slash, so "/data/clips/" gives "/data" and not
    // "/data/clips".
    QObject::connect(show, &QPushButton::clicked, [parentFolder] {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(parentFolder)))
            qInfo().noquote() << QStringLiteral("FilePathService: Could not open %1 in the file manager").arg(parentFolder);
    });
    dialog->open();
}

}  // namespace kestrum::app
