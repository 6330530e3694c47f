#pragma once

#include "channel/contracts/screen_capture_contract.h"
#include "platform/platform.h"

#include <memory>
#include <vector>

namespace kestrum::host {

// Lists the displays and windows that can be captured, as the descriptions
// that "getDisplays" and "getWindows" return. Asks the platform afresh on every
// call (blocking: run it off the GUI thread); keeps no state.
class ContentEnumerator {
public:
    using DisplayDescription = contracts::screen_capture::DisplayDescription;
    using WindowDescription = contracts::screen_capture::WindowDescription;

    explicit ContentEnumerator(std::shared_ptr<platform::Platform> platform);

    // One per display: its size in physical pixels of the matched screen, in
    // points, and the screen's scale factor.
    platform::Result<std::vector<DisplayDescription>> getDisplays() const;
    // One per titled window that has an owning application, topmost first,
    // framed in top-left global points.
    platform::Result<std::vector<WindowDescription>> getWindows() const;

private:
    std::shared_ptr<platform::Platform> platform_;
};

}  // namespace kestrum::host
