#pragma once

#include "channel/value.h"
#include "platform/platform.h"

#include <memory>

namespace kestrum::host {

// Lists the displays and windows that can be captured, as the description maps
// that "getDisplays" and "getWindows" return. Asks the platform afresh on every
// call (blocking: run it off the GUI thread); keeps no state.
class ContentEnumerator {
public:
    explicit ContentEnumerator(std::shared_ptr<platform::Platform> platform);

    // One map per display: "displayId", "name", "width", "height" (physical
    // pixels of the matched screen), "logicalWidth", "logicalHeight" (points),
    // "scaleFactor".
    platform::Result<channel::ValueList> getDisplays() const;
    // One map per titled window that has an owning application, topmost first:
    // "windowId", "title", "ownerName", "x", "y", "width", "height" (top-left
    // global points).
    platform::Result<channel::ValueList> getWindows() const;

private:
    std::shared_ptr<platform::Platform> platform_;
};

}  // namespace kestrum::host
