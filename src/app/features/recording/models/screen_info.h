#pragma once

#include <QString>

#include <cstdint>

namespace kestrum::app {

// A screen, window or area picked for recording; id is a display identifier,
// or a window identifier for a window pick.
struct ScreenInfo {
    int64_t id = 0;
    QString name;
    double width = 0;
    double height = 0;
    double x = 0;
    double y = 0;
    bool isPrimary = false;

    // "Name (1512x982)", with " - Primary" for the primary display.
    QString toString() const;

    bool operator==(const ScreenInfo&) const = default;
};

}  // namespace kestrum::app
