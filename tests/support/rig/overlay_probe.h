#pragma once

#include "host/interactive/interactive_overlay_window.h"
#include "support/rig/x11_rig.h"

#include <QList>
#include <QPoint>
#include <QRect>

namespace kestrum::platform {
class ScreenList;
}

namespace kestrum::test {

// The overlay windows of this process that are shown, in creation order.
QList<host::InteractiveOverlayWindow*> shownOverlays();
// Waits until `count` overlays (any number when negative) are mapped on the
// server and one of them holds the keyboard.
bool waitForOverlays(int count = -1);
// Waits until no overlay of ours is mapped, as another client sees it.
bool waitForOverlaysGone();

// The overlays of another process (the kestrum binary), seen through the X
// server: waits until at least `count` are mapped and the keyboard is grabbed
// (they take it once mapped), so that clicks and keys reach them.
bool waitForAppOverlays(int count = 1, int timeoutMs = rig::kTimeoutMs);
// Waits until no overlay window of any process is mapped.
bool waitForAppOverlaysGone(int timeoutMs = rig::kTimeoutMs);

// Drags on this process's overlays like rig::drag, then waits until the
// release has reached a widget of ours (by then the overlay has handled the
// whole gesture); false on timeout.
bool dragOnOverlays(QPoint from, QPoint to, int steps = 8);

// The root-window pixel under the centre of a widget.
QPoint nativeCentre(const QWidget* widget, const platform::ScreenList& screens);
// A widget's frame in root-window pixels.
QRect nativeRect(const QWidget* widget, const platform::ScreenList& screens);

}  // namespace kestrum::test
