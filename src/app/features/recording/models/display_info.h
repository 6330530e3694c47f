#pragma once

#include <QString>

#include <cstdint>

namespace kestrum::app {

// One display of the host's list ("getDisplays"), as the screen capture
// client reads it.
struct DisplayInfo {
    int64_t displayId = 0;
    QString name;
    double width = 0;
    double height = 0;

    bool operator==(const DisplayInfo&) const = default;
};

}  // namespace kestrum::app
