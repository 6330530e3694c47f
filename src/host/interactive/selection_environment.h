#pragma once

#include "host/interactive/selection_screen.h"

#include <QCoroTask>
#include <QList>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace kestrum::host {

class ScreenBackdrop;

// One on-screen window as the system lists it.
struct ShareableWindow {
    uint32_t windowId = 0;
    QString title;  // empty when it has none
    // Name of the owning application; absent when none is known.
    std::optional<QString> ownerName;
    QString ownerIdentifier;  // the WM_CLASS class
    QRectF frame;  // top-left global points
    QString windowType;  // EWMH type in lower case without prefix, or empty
};

struct ShareableDisplay {
    uint32_t displayId = 0;
};

// Everything a selection can offer, windows front to back.
struct ShareableContent {
    QList<ShareableWindow> windows;
    QList<ShareableDisplay> displays;
};

struct ContentQuery {
    std::optional<ShareableContent> content;
    QString error;  // why there is none
};

// What the selection needs from the system below Qt. Everything is called on
// the GUI thread; the slow parts keep their work off it.
class SelectionEnvironment {
public:
    virtual ~SelectionEnvironment() = default;

    // The monitors, the primary one first.
    virtual SelectionScreens screens() const = 0;
    // The on-screen windows (front to back) and the displays.
    virtual QCoro::Task<ContentQuery> queryContent() const = 0;
    // Every screen as it is now, in physical pixels, without the pointer.
    virtual QCoro::Task<std::shared_ptr<ScreenBackdrop>> captureBackdrop(SelectionScreens screens) const = 0;
    // Whether translucent windows show what lies below them.
    virtual bool compositingActive() const = 0;
};

}  // namespace kestrum::host
