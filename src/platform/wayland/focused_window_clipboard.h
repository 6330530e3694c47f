#pragma once

#include "platform/qt_clipboard_writer.h"

namespace kestrum::platform::wayland {

// The clipboard of a compositor without data control: it takes a selection
// only from the client with the keyboard focus, and QClipboard would report
// success even when it was ignored, so a copy without a focused Kestrum
// window is refused with the reason instead.
class FocusedWindowClipboard final : public ClipboardWriter {
public:
    static constexpr const char* kNoFocusError = "This desktop accepts a clipboard copy only from a focused window";

    Status publish(std::unique_ptr<QMimeData> data) override;

private:
    QtClipboardWriter clipboard_;
};

}  // namespace kestrum::platform::wayland
