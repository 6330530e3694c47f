#pragma once

#include "channel/value.h"

#include <QString>

#include <cstdint>

namespace kestrum::app {

// One display of the host's list ("getDisplays").
struct DisplayInfo {
    int64_t displayId = 0;
    QString name;
    double width = 0;
    double height = 0;

    // Absent keys give 0 or empty text; a value of the wrong type throws
    // ServiceError.
    static DisplayInfo fromMap(const channel::ValueMap& map);

    bool operator==(const DisplayInfo&) const = default;
};

}  // namespace kestrum::app
