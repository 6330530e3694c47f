#pragma once

#include "platform/window_picker.h"

#include <QProcessEnvironment>

namespace kestrum::platform::wayland {

class PickedWindowCasts;

// Window picks on Wayland. Under sway Kestrum reads the window list from
// sway's tree and its overlays show it; on other desktops an application
// gets no window list, and the ScreenCast portal's own chooser picks, its
// first frame being the picture. Recordings always pick in the chooser: the
// window's stream, kept open in `casts` until the recording takes it over,
// follows the window wherever it moves or whatever covers it.
// KESTRUM_WINDOW_PICK=sway|portal forces one of the two for both (tests,
// diagnosis).
class WaylandWindowPicker final : public WindowPicker {
public:
    explicit WaylandWindowPicker(PickedWindowCasts& casts,
                                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

    Kind kind(PickPurpose purpose) const override;
    QString unavailableReason() const override { return unavailableReason_; }
    WindowPickOutcome pick(PickPurpose purpose) override;

private:
    PickedWindowCasts& casts_;
    Kind screenshotKind_ = Kind::overlayList;
    Kind recordingKind_ = Kind::desktopChooser;
    QString unavailableReason_;
};

}  // namespace kestrum::platform::wayland
