#include "host/plugins/clipboard_plugin.h"

#include "host/utils/clipboard_mime.h"
#include "platform/clipboard_writer.h"

#include <QDebug>
#include <QFileInfo>

namespace kestrum::host {

using channel::MethodCall;
using channel::MethodResult;
using channel::Value;
namespace contract = contracts::clipboard;

namespace {

// Hands the data to the session's clipboard; the reason of a failure goes to
// the log and into the answer's details.
bool publish(std::unique_ptr<QMimeData> data, const MethodResult& result, QLatin1String message)
{
    const auto status = platform::sharedClipboardWriter()->publish(std::move(data));
    if (status)
        return true;
    qWarning().noquote() << QStringLiteral("ClipboardPlugin: ") + status.error().message;
    result.error(contract::error::clipboardError, message, Value(status.error().message));
    return false;
}

}  // namespace

void ClipboardPlugin::registerWith(channel::PluginRegistrar& registrar)
{
    registrar.addMethodCallDelegate(std::make_unique<ClipboardPlugin>(),
                                    channel::MethodChannel(QString::fromLatin1(kChannel), registrar.messenger()));
}

void ClipboardPlugin::handle(const MethodCall& call, MethodResult result)
{
    if (call.method == contract::method::copyImageToClipboard)
        copyImageToClipboard(call.arguments, result);
    else if (call.method == contract::method::copyVideoToClipboard)
        copyVideoToClipboard(call.arguments, result);
    else
        result.notImplemented();
}

void ClipboardPlugin::copyImageToClipboard(const Value& arguments, const MethodResult& result)
{
    const auto request = contract::CopyImageRequest::fromArguments(arguments);
    if (!request) {
        result.error(request.error().code, request.error().message);
        return;
    }
    // Decoded before the clipboard is touched, so bad bytes leave it as it was.
    std::unique_ptr<QMimeData> data = clipboard::imageMimeData(request->imageBytes);
    if (!data) {
        result.error(contract::error::invalidImage, contract::message::invalidImage);
        return;
    }
    if (!publish(std::move(data), result, contract::message::imageNotCopied))
        return;
    result.success(true);
}

void ClipboardPlugin::copyVideoToClipboard(const Value& arguments, const MethodResult& result)
{
    const auto request = contract::CopyVideoRequest::fromArguments(arguments);
    if (!request) {
        result.error(request.error().code, request.error().message);
        return;
    }
    if (!QFileInfo::exists(request->filePath)) {
        result.error(contract::error::fileNotFound, contract::message::fileNotFound);
        return;
    }
    // Only a reference to the file goes on the clipboard; a paste target copies the file.
    if (!publish(clipboard::fileMimeData(request->filePath), result, contract::message::videoNotCopied))
        return;
    result.success(true);
}

}  // namespace kestrum::host
