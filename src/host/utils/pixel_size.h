#pragma once

#include <cmath>
#include <limits>

namespace kestrum::host {

// The integer part of a pixel count computed from points × scale factor.
// Representation error is forgiven (853.333… × 1.5 gives 1280, not 1279);
// NaN and negative values give 0, huge values the largest int.
inline int pixelCount(double value)
{
    if (!(value > 0))
        return 0;
    const double whole = std::floor(value + 1e-6);
    if (whole >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(whole);
}

}  // namespace kestrum::host
