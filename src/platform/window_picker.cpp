/*
 * Provides the process-wide picker for platforms whose overlays list the windows: kind() reports
 * overlayList whatever the purpose, and pick() fails at once with a message because the choice is
 * made on the overlays.
 */
#include "platform/window_picker.h"

namespace kestrum::platform {

namespace {

class OverlayListPicker final : public WindowPicker {
public:
    Kind kind(PickPurpose) const override { return Kind::overlayList; }
    QString unavailableReason() const override { return {}; }
    WindowPickOutcome pick(PickPurpose) override
    {
        return WindowPickOutcome::ended(WindowPickOutcome::Status::failed,
                                        QStringLiteral("Windows are picked on Kestrum's overlays here"));
    }
};

}  // namespace

WindowPicker& overlayListPicker()
{
    // Holds nothing: one for the whole process.
    static OverlayListPicker picker;
    return picker;
}

}  // namespace kestrum::platform
