#pragma once

#include "host/interactive/selection_models.h"

#include <functional>
#include <memory>
#include <optional>

namespace kestrum::host {

class ScreenBackdrop;

// One running interactive selection, as the coordinator drives it.
class SelectionSession {
public:
    using Completion = std::function<void(std::optional<InteractiveSelection>)>;

    virtual ~SelectionSession() = default;

    // Returns at once; the completion runs at most once, on the GUI thread.
    virtual void startInteractiveSelection(SelectionMode mode, CaptureMode captureMode, Completion completion) = 0;
    // Tears everything down without calling the completion.
    virtual void forceCleanup() = 0;
    // What the screens showed before the overlays appeared (null until taken).
    virtual std::shared_ptr<ScreenBackdrop> backdrop() const = 0;
};

}  // namespace kestrum::host
