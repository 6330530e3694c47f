#pragma once

#include "platform/result.h"

#include <QMimeData>

#include <memory>
#include <variant>

namespace kestrum::platform {

// Puts data on the system clipboard. Where the display system lets a program
// learn whether it became the clipboard's owner, success means it did.
// Called on the GUI thread; blocks until the copy landed or failed.
class ClipboardWriter {
public:
    using Status = Result<std::monostate>;

    virtual ~ClipboardWriter() = default;
    virtual Status publish(std::unique_ptr<QMimeData> data) = 0;
};

// The writer of this session, chosen by sessionBackend() on first use.
std::shared_ptr<ClipboardWriter> sharedClipboardWriter();

}  // namespace kestrum::platform
