/*
 * Turns each permission question or panel into one call on the host's channel and its answer into
 * a plain C++ result. The methods share one order: invoke, await, requireValueOrError(), then the
 * structured error, and only then the value. The helpers above the class rely on that order, since
 * each reads a part of the response that the earlier checks have shown to be there. No state is
 * kept between calls besides the channel itself.
 */
#include "core/services/permissions_service.h"

#include "core/services/service_error.h"
#include "platform/log_text.h"

#include <QCoreApplication>
#include <QDebug>

namespace kestrum::app {

using channel::MethodResponse;
using channel::Value;
using channel::ValueMap;
namespace contract = contracts::permissions;

namespace {

// Throws for every answer that is neither a value nor a structured error.
void requireValueOrError(const QString& method, const MethodResponse& response)
{
    // Structured errors pass through, because the callers log them and return an empty result
    // instead of throwing.
    if (!response.isSuccess() && !response.isError())
        throw ServiceError::fromResponse(method, response);
}

// Call only after errors have been ruled out. A null answer also throws, so a missing boolean is
// not mistaken for a refusal.
bool requireBool(const QString& method, const MethodResponse& response)
{
    if (!response.value().isBool())
        throw ServiceError(method + QStringLiteral(": expected a boolean, got ") + response.value().debugString());
    return response.value().toBool();
}

// Null is a valid answer here and means that the user chose nothing; any other value that is not a
// string throws.
std::optional<QString> optionalText(const QString& method, const MethodResponse& response)
{
    const Value& v = response.value();
    if (v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw ServiceError(method + QStringLiteral(": expected a path, got ") + v.debugString());
    return v.toString();
}

// Needs a response for which isError() holds, as it reads the error's message.
void logError(const char* prefix, const MethodResponse& response)
{
    qInfo().noquote() << QString::fromUtf8(prefix) + response.error().message;
}

}  // namespace

PermissionsService& PermissionsService::instance()
{
    // Owned by the application object, which must exist before the first call and deletes the
    // service when it is destroyed.
    static PermissionsService* shared = new PermissionsService(QCoreApplication::instance());
    return *shared;
}

PermissionsService::PermissionsService(QObject* parent)
    : QObject(parent), channel_(QString::fromLatin1(kChannel))
{
}

QCoro::Task<bool> PermissionsService::checkScreenRecordingPermission()
{
    const QString method = contract::method::checkScreenRecordingPermission;
    // Keep the call in a named variable before awaiting it, here and in the methods below;
    // saveFileNative() notes what GCC 12 does with temporaries.
    auto call = channel_.invoke(method);
    const MethodResponse response = co_await call;
    requireValueOrError(method, response);
    if (response.isError()) {
        logError("Failed to check screen recording permission: ", response);
        // A failed check counts as not granted, so callers cannot tell it from a refusal by the
        // result; only the log differs.
        co_return false;
    }
    const bool granted = requireBool(method, response);
    qInfo().noquote() << QStringLiteral("Screen recording permission status: %1").arg(granted ? "true" : "false");
    co_return granted;
}

QCoro::Task<> PermissionsService::requestScreenRecordingPermission()
{
    const QString method = contract::method::requestScreenRecordingPermission;
    auto call = channel_.invoke(method);
    const MethodResponse response = co_await call;
    requireValueOrError(method, response);
    if (response.isError())
        logError("Failed to request screen recording permission: ", response);
}

// The path is taken by value so that the coroutine owns a copy that outlives the wait; it is used
// again in the log line after the answer.
QCoro::Task<bool> PermissionsService::checkFileAccessPermission(QString path)
{
    const QString method = contract::method::checkFileAccessPermission;
    const ValueMap arguments = contract::DirectoryRequest{path}.toMap();
    auto call = channel_.invoke(method, arguments);
    const MethodResponse response = co_await call;
    requireValueOrError(method, response);
    if (response.isError()) {
        logError("Failed to check file access permission: ", response);
        co_return false;
    }
    const bool granted = requireBool(method, response);
    qInfo().noquote() << QStringLiteral("File access permission for %1: %2").arg(platform::logSafe(path), granted ? "true" : "false");
    co_return granted;
}

QCoro::Task<std::optional<QString>> PermissionsService::selectFolderNative()
{
    const QString method = contract::method::selectFolder;
    auto call = channel_.invoke(method);
    const MethodResponse response = co_await call;
    requireValueOrError(method, response);
    if (response.isError()) {
        logError("Failed to open folder selection dialog: ", response);
        co_return std::nullopt;
    }
    co_return optionalText(method, response);
}

QCoro::Task<std::optional<QString>> PermissionsService::saveFileNative(QString fileName,
                                                                       std::optional<QString> initialDirectory)
{
    // Named, not a temporary inside the co_await: GCC 12 destroys those twice.
    auto asking = saveFileDialog(contract::SaveFileRequest{std::move(fileName), std::move(initialDirectory)});
    // Drops the difference between a cancelled panel and a failed one; callers that need it use
    // saveFileDialog() directly.
    const Cancellable<QString> chosen = co_await asking;
    co_return chosen.value;
}

QCoro::Task<Cancellable<QString>> PermissionsService::saveFileDialog(contract::SaveFileRequest request)
{
    const QString method = contract::method::saveFile;
    const ValueMap arguments = request.toMap();
    auto call = channel_.invoke(method, arguments);
    const MethodResponse response = co_await call;
    requireValueOrError(method, response);
    if (response.isError()) {
        logError("Failed to open save file dialog: ", response);
        // The default-constructed result stands for a panel that could not be shown, unlike
        // cancel() below, which reports the user's own decision.
        co_return Cancellable<QString>{};
    }
    const std::optional<QString> path = optionalText(method, response);
    co_return path ? Cancellable<QString>(*path) : Cancellable<QString>::cancel();
}

QCoro::Task<> PermissionsService::openSecurityPreferences()
{
    const QString method = contract::method::openSecurityPreferences;
    auto call = channel_.invoke(method);
    const MethodResponse response = co_await call;
    requireValueOrError(method, response);
    if (response.isError())
        logError("Failed to open security preferences: ", response);
}

}  // namespace kestrum::app
