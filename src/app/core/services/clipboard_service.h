#pragma once

#include "channel/contracts/clipboard_contract.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace kestrum::app {

// Client of the host's clipboard channel. Never throws: every failure is
// logged and answers false.
class ClipboardService {
public:
    static constexpr const char* kChannel = contracts::clipboard::kChannel.data();

    // Puts an encoded image (PNG) on the clipboard.
    static QCoro::Task<bool> copyImageToClipboard(QByteArray bytes);
    // Puts a reference to a video file on the clipboard.
    static QCoro::Task<bool> copyVideoToClipboard(QString path);
};

}  // namespace kestrum::app
