#include "platform/qt_clipboard_writer.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kestrum::platform {

ClipboardWriter::Status QtClipboardWriter::publish(std::unique_ptr<QMimeData> data)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return Error{QStringLiteral("There is no clipboard without a running application")};
    // On X11 another client can hold on to the selection; the clipboard then
    // answers with the other owner's data rather than ours.
    const QMimeData* ours = data.get();
    clipboard->setMimeData(data.release(), QClipboard::Clipboard);
    if (clipboard->mimeData(QClipboard::Clipboard) != ours)
        return Error{QStringLiteral("Another program kept the clipboard")};
    return std::monostate{};
}

}  // namespace kestrum::platform
