#pragma once

#include "platform/screens.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrum::platform::wayland {

// One output as the compositor describes it: wl_output (mode, transform) and
// xdg-output (name, logical position and size).
struct OutputInfo {
    QString name;
    QSize modeSize;  // physical pixels of the current mode, before the transform
    int transform = 0;  // wl_output's: odd values turn the output by 90° or 270°
    QPoint logicalPosition;
    QSize logicalSize;
};

// The scale the compositor applied: the multiple of 1/120 (the unit of
// fractional scales) whose division of the physical size truncates or rounds
// to the logical size on both sides, the smallest such when several do.
// Empty when none does (a compositor that scales some other way).
std::optional<double> exactScale(QSize physical, QSize logical);

// The physical size as the output shows it (sides swapped when turned).
QSize shownSize(const OutputInfo& output);

// The display number of an output: FNV-1a of its name, never 0.
uint32_t displayIdForName(const QString& name);

// The screens of a layout, the first output primary. Frames are logical
// points from the primary's top-left corner; native geometries lie in the
// layout at its highest scale (the space of a whole-layout screenshot), each
// output's physical pixels at its logical position times that scale.
// Outputs whose scale cannot be worked out get their height ratio, and are
// named in `unexact` when given.
ScreenList layoutScreens(const std::vector<OutputInfo>& outputs, std::vector<QString>* unexact = nullptr);

}  // namespace kestrum::platform::wayland
