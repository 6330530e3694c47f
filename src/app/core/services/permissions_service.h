#pragma once

#include "core/services/cancellable.h"

#include "channel/contracts/permissions_contract.h"
#include "channel/method_channel.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace kestrum::app {

// Client of the host's permissions channel: screen-recording access, folder
// access, and the host's folder and save panels.
//
// A structured error from the host is logged and becomes the operation's empty
// result; anything else (an unimplemented method, an answer of the wrong type,
// a missing handler) is thrown as ServiceError to the caller.
class PermissionsService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannel = contracts::permissions::kChannel.data();

    static PermissionsService& instance();

    QCoro::Task<bool> checkScreenRecordingPermission();
    QCoro::Task<> requestScreenRecordingPermission();
    QCoro::Task<bool> checkFileAccessPermission(QString path);
    // The chosen folder, or nullopt when cancelled.
    QCoro::Task<std::optional<QString>> selectFolderNative();
    // The chosen file path, or nullopt when cancelled. Without an initial
    // directory the panel starts where the system puts it.
    QCoro::Task<std::optional<QString>> saveFileNative(QString fileName,
                                                       std::optional<QString> initialDirectory = std::nullopt);
    // The same, with the panel's texts, telling a cancelled panel from one
    // that could not be shown (failed). Throws ServiceError on an answer that
    // is not a path.
    QCoro::Task<Cancellable<QString>> saveFileDialog(contracts::permissions::SaveFileRequest request);
    QCoro::Task<> openSecurityPreferences();

private:
    explicit PermissionsService(QObject* parent);
    channel::MethodChannel channel_;
};

}  // namespace kestrum::app
