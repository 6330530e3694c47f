#pragma once

#include "channel/value.h"

#include <QList>
#include <QPointer>

namespace kestrum::host {

class InteractiveOverlayWindow;
class SelectionController;

// Makes the overlay windows of a selection and brings them to the front, the
// last one made on top and holding the keyboard.
class OverlayWindowFactory {
public:
    using Windows = QList<QPointer<InteractiveOverlayWindow>>;

    static inline const QString kWindowOverlayTitle = QStringLiteral("Kestrum Window Selection Overlay");
    static inline const QString kDisplayOverlayTitle = QStringLiteral("Kestrum Display Selection Overlay");
    static inline const QString kAreaOverlayTitle = QStringLiteral("Kestrum Area Selector Overlay");

    explicit OverlayWindowFactory(SelectionController* selector);

    // The windows are made hidden, so that they can be made while the screens
    // are being captured; orderFront() shows them.
    // One overlay over each candidate window that lies on a screen; where the
    // window system cannot place windows, one over each screen instead.
    Windows createWindowOverlays(const QList<channel::ValueMap>& windows);
    // One overlay per screen, in screen order.
    Windows createDisplayOverlays();
    Windows createAreaOverlays();

    // Shows them in creation order; the last one ends on top with the keyboard.
    static void orderFront(const Windows& windows);

    QPointer<SelectionController> selector_;

private:
    Windows createWindowOverlaysPerScreen(const QList<channel::ValueMap>& windows);
};

}  // namespace kestrum::host
