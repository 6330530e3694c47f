/*
 * Lets the user pick a folder and then checks access to it, all in one coroutine. Cancelling, a
 * refused check and an exception all give nullopt, so the caller cannot tell them apart; the log
 * can.
 */
#include "features/permissions/folder_choice.h"

#include "core/services/detached_task.h"
#include "core/services/permissions_service.h"
#include "features/permissions/folder_permission_dialog.h"
#include "platform/log_text.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

namespace kestrum::app {

QCoro::Task<std::optional<QString>> selectWritableFolder(QWidget* context)
{
    // The widget may be destroyed while the coroutine is suspended. The guard then turns null and
    // the permission dialog is skipped, as it is for a null context.
    QPointer<QWidget> guard(context);
    PermissionsService& permissions = PermissionsService::instance();
    try {
        const std::optional<QString> folder = co_await permissions.selectFolderNative();
        if (!folder) {
            qInfo() << "No directory selected";
            co_return std::nullopt;
        }
        const QString path = *folder;
        qInfo().noquote() << QStringLiteral("Selected directory: ") + platform::logSafe(path);
        const bool permitted = co_await permissions.checkFileAccessPermission(path);
        if (permitted)
            co_return path;
        qInfo().noquote() << QStringLiteral("No permission to access directory: ") + platform::logSafe(path);
        if (guard)
            showFolderPermissionDialog(guard, path);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Error selecting directory: ") + currentErrorText();
    }
    co_return std::nullopt;
}

}  // namespace kestrum::app
