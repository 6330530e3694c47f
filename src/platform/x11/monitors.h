#pragma once

#include "platform/x11/connection.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

namespace kestrum::platform::x11 {

// One RandR monitor, in root-window pixels.
struct Monitor {
    uint32_t id = 0;  // the monitor's name atom: unique per monitor, never 0
    QString name;
    QRect geometry;
    bool primary = false;
};

// The active monitors in the server's order. Without RandR 1.5 the whole root
// window is one monitor named "Screen", numbered by the root window.
Result<std::vector<Monitor>> queryMonitors(const Connection& connection);

}  // namespace kestrum::platform::x11
