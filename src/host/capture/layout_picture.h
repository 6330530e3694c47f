#pragma once

#include "platform/screens.h"

#include <QImage>

#include <vector>

namespace kestrum::host {

// How the displays' pixels make up one picture of the layout.
enum class LayoutSpace {
    // Each at its native geometry (X11: the root window's pixels).
    native,
    // The layout at its highest scale, each display at its native position
    // and its logical size times that scale: an output of a lower scale is
    // scaled up (Wayland, as the compositor's own whole-layout pictures).
    highestScale,
};

// One picture of every display where the layout puts it. pictures[i] shows
// screens.all()[i]; a null picture leaves its place black, as is every place
// no display covers.
QImage layoutPicture(const platform::ScreenList& screens, const std::vector<QImage>& pictures, LayoutSpace space);

}  // namespace kestrum::host
