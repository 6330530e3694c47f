#pragma once

#include "platform/wayland/output_grabber.h"
#include "platform/wayland/wayland_connection.h"

#include <QProcessEnvironment>

#include <functional>

#include <memory>

namespace kestrum::platform::wayland {

// The way Kestrum reads outputs on this desktop, and why; no grabber, with
// the reason, when there is none.
struct GrabberChoice {
    std::unique_ptr<OutputGrabber> grabber;
    QString reason;
};

// Screencopy where the compositor offers it, else the Screenshot portal (whose
// whole-layout picture is cut by the current screens).
// KESTRUM_WAYLAND_CAPTURE=screencopy|portal|none forces one. Asks the portal
// over D-Bus: call it off the GUI thread.
GrabberChoice chooseGrabber(const QProcessEnvironment& env, const std::shared_ptr<WaylandConnection>& connection,
                            const std::function<ScreenList()>& currentScreens);

}  // namespace kestrum::platform::wayland
