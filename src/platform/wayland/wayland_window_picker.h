#pragma once

#include "platform/window_picker.h"

#include <QProcessEnvironment>

namespace kestrum::platform::wayland {

// Window picks on Wayland. Under sway Kestrum reads the window list from
// sway's tree and its overlays show it; on other desktops an application
// gets no window list, and the ScreenCast portal's own chooser picks, its
// first frame being the picture. KESTRUM_WINDOW_PICK=sway|portal forces one
// of the two (tests, diagnosis).
class WaylandWindowPicker final : public WindowPicker {
public:
    explicit WaylandWindowPicker(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

    Kind kind(PickPurpose purpose) const override;
    QString unavailableReason() const override { return unavailableReason_; }
    WindowPickOutcome pick(PickPurpose purpose) override;

private:
    Kind screenshotKind_ = Kind::overlayList;
    QString unavailableReason_;
};

}  // namespace kestrum::platform::wayland
