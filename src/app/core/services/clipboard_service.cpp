/*
 * Puts images and video references on the clipboard by asking the host over a method channel. Both
 * public methods pack their argument into a contract request and pass it to copy(), which sends
 * it, awaits the reply and turns error replies and standard exceptions into a log line and false.
 */
#include "core/services/clipboard_service.h"

#include "channel/contracts/clipboard_contract.h"
#include "channel/method_channel.h"

#include <QDebug>

#include <exception>

namespace kestrum::app {

using channel::MethodResponse;
using channel::ValueMap;
namespace contract = contracts::clipboard;

namespace {

// Sends one clipboard method; true only when the host answers true.
QCoro::Task<bool> copy(QString method, ValueMap arguments, const char* channelErrorPrefix, const char* otherErrorPrefix)
{
    // The prefixes are bare pointers read after the suspension, so they must outlive the call;
    // both callers pass string literals.
    try {
        const channel::MethodChannel channel(QString::fromLatin1(ClipboardService::kChannel));
        auto call = channel.invoke(method, arguments);
        const MethodResponse response = co_await call;
        if (!response.isSuccess()) {
            qWarning().noquote() << QString::fromLatin1(channelErrorPrefix) + response.describe();
            co_return false;
        }
        // A successful reply that holds something other than a bool counts as false.
        co_return response.value().isBool() && response.value().toBool();
    } catch (const std::exception& e) {
        qWarning().noquote() << QString::fromLatin1(otherErrorPrefix) + QString::fromUtf8(e.what());
    }
    co_return false;
}

}  // namespace

QCoro::Task<bool> ClipboardService::copyImageToClipboard(QByteArray bytes)
{
    auto call = copy(contract::method::copyImageToClipboard, contract::CopyImageRequest{bytes}.toMap(),
                     "ClipboardService: macOS clipboard error: ", "ClipboardService: Error copying image to clipboard: ");
    co_return co_await call;
}

QCoro::Task<bool> ClipboardService::copyVideoToClipboard(QString path)
{
    auto call = copy(contract::method::copyVideoToClipboard, contract::CopyVideoRequest{path}.toMap(),
                     "ClipboardService: macOS video clipboard error: ",
                     "ClipboardService: Error copying video to clipboard: ");
    co_return co_await call;
}

}  // namespace kestrum::app
