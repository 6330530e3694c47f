#pragma once

#include "host/interactive/selection_screen.h"
#include "platform/platform_factory.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace kestrum::host {

class ScreenBackdrop;

// What a selection needs from the system below Qt: the screens, the windows
// and displays on them, a picture of every screen, and whether a compositing
// manager makes translucent windows work. Slow work runs off the GUI thread.
class SelectionEnvironment {
public:
    // compositing: force the answer (tests); nullopt asks the window system.
    explicit SelectionEnvironment(std::shared_ptr<platform::Platform> platform = platform::sharedPlatform(),
                                  std::optional<bool> compositing = std::nullopt);

    const std::shared_ptr<platform::Platform>& platform() const { return platform_; }

    // The monitors, primary first, each joined with the QScreen that shows it.
    SelectionScreens screens() const;
    // The on-screen windows (topmost first) and the displays.
    QCoro::Task<platform::Result<platform::ShareableContent>> queryContent() const;
    // Every screen as it is now, in physical pixels, without the pointer.
    QCoro::Task<std::shared_ptr<ScreenBackdrop>> captureBackdrop(SelectionScreens screens) const;
    bool compositingActive() const;

    static SelectionScreen toSelectionScreen(const platform::Screen& screen, const platform::ScreenList& list);

private:
    std::shared_ptr<platform::Platform> platform_;
    std::optional<bool> compositing_;
};

}  // namespace kestrum::host
