#include "host/plugins/permissions_plugin.h"

#include "platform/platform_factory.h"

#include <QDebug>

namespace kestrum::host {

using channel::MethodCall;
using channel::MethodResult;
using channel::Value;

namespace {

// The text under key, or nullptr when the arguments are not a map or the
// value is missing or not text.
const Value* textArgument(const Value& arguments, const char* key)
{
    if (!arguments.isMap())
        return nullptr;
    const Value* value = arguments.map().find(QString::fromLatin1(key));
    return value && value->isString() ? value : nullptr;
}

Value optionalText(const std::optional<QString>& text)
{
    return text ? Value(*text) : Value();
}

}  // namespace

PermissionsPlugin::PermissionsPlugin(QObject* parent) : channel::Plugin(parent) {}

PermissionsPlugin::PermissionsPlugin(std::shared_ptr<platform::Platform> platform, QObject* parent)
    : channel::Plugin(parent), platform_(std::move(platform))
{
}

PermissionsPlugin::~PermissionsPlugin() = default;

platform::ScreenCaptureAccess& PermissionsPlugin::screenCaptureAccess()
{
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
    const QString& method = call.method;
    if (method == QLatin1String("checkScreenRecordingPermission")) {
        result.success(screenCaptureAccess().preflight());
    } else if (method == QLatin1String("requestScreenRecordingPermission")) {
        qInfo("Requesting screen recording permission");
        // What the system decides shows in the next check; the request itself answers nothing.
        screenCaptureAccess().request();
        result.success();
    } else if (method == QLatin1String("checkFileAccessPermission")
               || method == QLatin1String("requestFileAccessPermission")) {
        const Value* directory = textArgument(call.arguments, "directory");
        if (!directory) {
            result.error(QStringLiteral("INVALID_ARGUMENTS"), QStringLiteral("Missing directory parameter"));
            return;
        }
        if (method == QLatin1String("checkFileAccessPermission")) {
            result.success(permissionsHandler_.checkFileAccessPermission(directory->toString()));
        } else {
            permissionsHandler_.requestFileAccessPermission(directory->toString());
            result.success();
        }
    } else if (method == QLatin1String("openSecurityPreferences")) {
        permissionsHandler_.openSecurityPreferences();
        result.success();
    } else if (method == QLatin1String("selectFolder")) {
        result.success(optionalText(permissionsHandler_.selectFolder()));
    } else if (method == QLatin1String("saveFile")) {
        const Value* fileName = textArgument(call.arguments, "fileName");
        if (!fileName) {
            result.error(QStringLiteral("INVALID_ARGUMENTS"), QStringLiteral("Missing fileName parameter"));
            return;
        }
        // Present but not text counts as absent.
        const Value* initial = textArgument(call.arguments, "initialDirectory");
        const std::optional<QString> initialDirectory =
            initial ? std::optional<QString>(initial->toString()) : std::nullopt;
        result.success(optionalText(permissionsHandler_.saveFile(fileName->toString(), initialDirectory)));
    } else {
        result.notImplemented();
    }
}

}  // namespace kestrum::host
