/*
 * Answers calls about screen capture permission, folder access and the choice of folders and
 * files, passing each to the platform's access object or to the permissions handler. Calls that
 * carry arguments are parsed into a contract request first, and a failed parse is answered with
 * its code and message before the handler is reached. Each path through the dispatch answers the
 * result once.
 */
#include "host/plugins/permissions_plugin.h"

#include "platform/platform_factory.h"

#include <QDebug>

namespace kestrum::host {

using channel::MethodCall;
using channel::MethodResult;
using channel::Value;

namespace contract = contracts::permissions;

namespace {

// Absent text becomes a default-constructed Value, while a present but empty string is still sent
// as text.
Value optionalText(const std::optional<QString>& text)
{
    return text ? Value(*text) : Value();
}

void refuse(const MethodResult& result, const contracts::Refusal& refusal)
{
    result.error(refusal.code, refusal.message);
}

}  // namespace

PermissionsPlugin::PermissionsPlugin(QObject* parent) : channel::Plugin(parent) {}

// A null platform given here acts like the other constructor: the shared one is looked up on first
// use.
PermissionsPlugin::PermissionsPlugin(std::shared_ptr<platform::Platform> platform, QObject* parent)
    : channel::Plugin(parent), platform_(std::move(platform))
{
}

PermissionsPlugin::~PermissionsPlugin() = default;

platform::ScreenCaptureAccess& PermissionsPlugin::screenCaptureAccess()
{
    // Looked up once, on the first screen recording call, then kept in platform_ so that later
    // calls use the same platform.
    if (!platform_)
        platform_ = platform::sharedPlatform();
    return platform_->access();
}

void PermissionsPlugin::registerWith(channel::PluginRegistrar& registrar)
{
    registrar.addMethodCallDelegate(std::make_unique<PermissionsPlugin>(),
                                    channel::MethodChannel(QString::fromLatin1(kChannel), registrar.messenger()));
}

void PermissionsPlugin::handle(const MethodCall& call, MethodResult result)
{
    namespace method = contract::method;
    const QString& name = call.method;
    if (name == method::checkScreenRecordingPermission) {
        result.success(screenCaptureAccess().preflight());
    } else if (name == method::requestScreenRecordingPermission) {
        qInfo("Requesting screen recording permission");
        // What the system decides shows in the next check; the request itself answers nothing.
        screenCaptureAccess().request();
        result.success();
    } else if (name == method::checkFileAccessPermission || name == method::requestFileAccessPermission) {
        // Both file access methods take the same directory argument, so it is parsed once and the
        // name is tested again afterwards.
        const auto request = contract::DirectoryRequest::fromArguments(call.arguments);
        if (!request)
            return refuse(result, request.error());
        if (name == method::checkFileAccessPermission) {
            result.success(permissionsHandler_.checkFileAccessPermission(request->directory));
        } else {
            permissionsHandler_.requestFileAccessPermission(request->directory);
            result.success();
        }
    } else if (name == method::openSecurityPreferences) {
        permissionsHandler_.openSecurityPreferences();
        result.success();
    } else if (name == method::selectFolder) {
        result.success(optionalText(permissionsHandler_.selectFolder()));
    } else if (name == method::saveFile) {
        const auto request = contract::SaveFileRequest::fromArguments(call.arguments);
        // Returning here keeps the empty request from being dereferenced and the result from being
        // answered twice.
        if (!request)
            return refuse(result, request.error());
        // The braced texts are matched by position, so their order matters.
        result.success(optionalText(permissionsHandler_.saveFile(
            request->fileName, request->initialDirectory,
            {request->title, request->acceptLabel, request->filterName})));
    } else {
        result.notImplemented();
    }
}

}  // namespace kestrum::host
