#pragma once

#include "platform/result.h"

#include <QJsonObject>

#include <cstdint>
#include <optional>

namespace kestrum::platform::wayland {

// The id of the view sway's layout tree marks focused (the window id
// swayWindows gives it); none when the focus is on no view (an empty
// workspace).
std::optional<uint32_t> focusedViewInSwayTree(const QJsonObject& tree);

// The same for the sway Kestrum runs under ($SWAYSOCK); an error under
// another compositor, which names no focused window to applications.
Result<uint32_t> focusedSwayView();

}  // namespace kestrum::platform::wayland
