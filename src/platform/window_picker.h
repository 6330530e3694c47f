#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

namespace kestrum::platform {

enum class PickPurpose { screenshot, recording };

// How a window pick ended where the desktop, not Kestrum, shows the choice.
struct WindowPickOutcome {
    enum class Status {
        picked,
        cancelled,    // the user closed the desktop's chooser
        unavailable,  // this desktop lets no application pick a window
        failed,
    };
    Status status = Status::failed;
    QImage image;      // picked: the window's first frame, in its pixels
    QString message;   // why, when not picked
    // picked for a recording: the window as the content lists it until the
    // recording takes its stream over.
    uint32_t windowId = 0;

    static WindowPickOutcome picked(QImage image, uint32_t windowId = 0)
    {
        return {Status::picked, std::move(image), {}, windowId};
    }
    static WindowPickOutcome ended(Status status, QString message) { return {status, {}, std::move(message)}; }
};

// Who shows the windows to pick from. Where Kestrum can list them (X11, sway)
// its own overlays do, hover and click; where the desktop keeps the list to
// itself, its own chooser does and hands over the picked window's pictures;
// elsewhere no window can be picked at all.
class WindowPicker {
public:
    enum class Kind { overlayList, desktopChooser, unavailable };

    virtual ~WindowPicker() = default;
    // Cheap, no round trip to the desktop: desktopChooser may still end
    // unavailable once pick() has asked the desktop.
    virtual Kind kind(PickPurpose purpose) const = 0;
    // Why, for unavailable.
    virtual QString unavailableReason() const = 0;
    // desktopChooser only. Blocks while the desktop's chooser is up: call it
    // off the GUI thread.
    virtual WindowPickOutcome pick(PickPurpose purpose) = 0;
};

// The picker of platforms whose overlays list the windows.
WindowPicker& overlayListPicker();

}  // namespace kestrum::platform
