#pragma once

#include "platform/clipboard_writer.h"

namespace kestrum::platform {

// The clipboard through QClipboard. On X11 the selection is ours as long as
// the X server says so; on Wayland the compositor takes it only from the
// focused client, so there this serves only while a Kestrum window has focus.
class QtClipboardWriter final : public ClipboardWriter {
public:
    Status publish(std::unique_ptr<QMimeData> data) override;
};

}  // namespace kestrum::platform
