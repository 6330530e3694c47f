/*
 * Hands a recording's copy to one of two platform file helpers and turns a failed result into a
 * ServiceError.
 */
#include "features/recording/services/recording_file_copy.h"

#include "core/services/service_error.h"
#include "platform/safe_file.h"

#include <QFileInfo>

namespace kestrum::app {

QString copyRecordingFile(const QString& source, const QString& target, ExistingTarget existing)
{
    const QFileInfo targetInfo(target);
    const platform::FileWriteResult result =
        existing == ExistingTarget::replace
            ? platform::replaceFileWithCopy(source, targetInfo.absoluteFilePath())
            : platform::copyToNewFileWithFreeName(source, targetInfo.absolutePath(), targetInfo.fileName());
    if (!result.ok())
        throw ServiceError(result.message);
    // With nextFreeName this can differ from target, so callers go by the answer.
    return result.path;
}

}  // namespace kestrum::app
