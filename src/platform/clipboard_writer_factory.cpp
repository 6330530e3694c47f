/*
 * Chooses one clipboard writer for the process and hands the same instance to every caller.
 * Outside Wayland it is Qt's clipboard; on Wayland data control is tried first, and the
 * focused-window writer is the fallback when opening it fails.
 */
#include "platform/clipboard_writer.h"
#include "platform/qt_clipboard_writer.h"
#include "platform/session.h"
#include "platform/wayland/data_control_clipboard.h"
#include "platform/wayland/focused_window_clipboard.h"

#include <QLoggingCategory>

#include <mutex>

namespace kestrum::platform {

namespace {

Q_LOGGING_CATEGORY(lcClipboardChoice, "kestrum.platform.clipboard")

std::shared_ptr<ClipboardWriter> createClipboardWriter()
{
    if (sessionBackend() != Backend::Wayland)
        return std::make_shared<QtClipboardWriter>();
    auto dataControl = wayland::DataControlClipboard::open();
    if (dataControl) {
        qCInfo(lcClipboardChoice) << "Clipboard: through the compositor's data control";
        return std::move(dataControl).value();
    }
    qCInfo(lcClipboardChoice).noquote() << "Clipboard: only from a focused window:" << dataControl.error().message;
    return std::make_shared<wayland::FocusedWindowClipboard>();
}

}  // namespace

std::shared_ptr<ClipboardWriter> sharedClipboardWriter()
{
    static std::once_flag once;
    static std::shared_ptr<ClipboardWriter> shared;
    // Concurrent first callers wait here until one of them has created the writer, so the choice
    // is made and logged once and shared is set before anyone copies it.
    std::call_once(once, [] { shared = createClipboardWriter(); });
    return shared;
}

}  // namespace kestrum::platform
