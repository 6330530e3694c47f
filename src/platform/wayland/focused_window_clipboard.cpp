/*
 * Passes a copy on to the toolkit's clipboard only while an application window has the focus, and
 * otherwise returns kNoFocusError with nothing published.
 */
#include "platform/wayland/focused_window_clipboard.h"

#include <QGuiApplication>

namespace kestrum::platform::wayland {

ClipboardWriter::Status FocusedWindowClipboard::publish(std::unique_ptr<QMimeData> data)
{
    if (!QGuiApplication::focusWindow())
        return Error{QString::fromLatin1(kNoFocusError)};
    return clipboard_.publish(std::move(data));
}

}  // namespace kestrum::platform::wayland
