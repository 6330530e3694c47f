#pragma once

#include "platform/wayland/output_grabber.h"
#include "platform/wayland/wayland_connection.h"

#include <QProcessEnvironment>

#include <memory>

namespace kestrum::platform::wayland {

// The way Kestrum reads outputs on this desktop, and why; no grabber, with
// the reason, when there is none.
struct GrabberChoice {
    std::unique_ptr<OutputGrabber> grabber;
    QString reason;
};

// Screencopy where the compositor offers it, else the Screenshot portal.
// KESTRUM_WAYLAND_CAPTURE=screencopy|portal|none forces one.
GrabberChoice chooseGrabber(const QProcessEnvironment& env, const std::shared_ptr<WaylandConnection>& connection);

}  // namespace kestrum::platform::wayland
