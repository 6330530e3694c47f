#include "host/plugins/clipboard_plugin.h"

#include "host/utils/clipboard_mime.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

namespace kestrum::host {

using channel::MethodCall;
using channel::MethodResult;
using channel::Value;

namespace {

// Hands the data to the clipboard and reports whether we became its owner.
// On X11 another client can hold on to the selection; the clipboard then
// answers with the other owner's data rather than ours.
bool publish(std::unique_ptr<QMimeData> data)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    const QMimeData* ours = data.get();
    clipboard->setMimeData(data.release(), QClipboard::Clipboard);
    return clipboard->mimeData(QClipboard::Clipboard) == ours;
}

}  // namespace

void ClipboardPlugin::registerWith(channel::PluginRegistrar& registrar)
{
    registrar.addMethodCallDelegate(std::make_unique<ClipboardPlugin>(),
                                    channel::MethodChannel(QString::fromLatin1(kChannel), registrar.messenger()));
}

void ClipboardPlugin::handle(const MethodCall& call, MethodResult result)
{
    if (call.method == QLatin1String("copyImageToClipboard"))
        copyImageToClipboard(call.arguments, result);
    else if (call.method == QLatin1String("copyVideoToClipboard"))
        copyVideoToClipboard(call.arguments, result);
    else
        result.notImplemented();
}

void ClipboardPlugin::copyImageToClipboard(const Value& arguments, const MethodResult& result)
{
    const Value* bytes = arguments.isMap() ? arguments.map().find(QStringLiteral("imageBytes")) : nullptr;
    if (!bytes || !bytes->isBytes()) {
        result.error(QStringLiteral("INVALID_ARGUMENTS"), QStringLiteral("Invalid arguments"));
        return;
    }
    // Decoded before the clipboard is touched, so bad bytes leave it as it was.
    std::unique_ptr<QMimeData> data = clipboard::imageMimeData(bytes->toBytes());
    if (!data) {
        result.error(QStringLiteral("INVALID_IMAGE"), QStringLiteral("Could not create image from data"));
        return;
    }
    if (!publish(std::move(data))) {
        result.error(QStringLiteral("CLIPBOARD_ERROR"), QStringLiteral("Failed to copy image to clipboard"));
        return;
    }
    result.success(true);
}

void ClipboardPlugin::copyVideoToClipboard(const Value& arguments, const MethodResult& result)
{
    const Value* path = arguments.isMap() ? arguments.map().find(QStringLiteral("filePath")) : nullptr;
    if (!path || !path->isString()) {
        result.error(QStringLiteral("INVALID_ARGUMENTS"), QStringLiteral("Invalid arguments"));
        return;
    }
    if (!QFileInfo::exists(path->toString())) {
        result.error(QStringLiteral("FILE_NOT_FOUND"), QStringLiteral("Video file not found"));
        return;
    }
    // Only a reference to the file goes on the clipboard; a paste target copies the file.
    if (!publish(clipboard::fileMimeData(path->toString()))) {
        result.error(QStringLiteral("CLIPBOARD_ERROR"), QStringLiteral("Failed to copy video to clipboard"));
        return;
    }
    result.success(true);
}

}  // namespace kestrum::host
