/*
 * Builds the fixed colours of the overlays, opaque unless the caller passes a lower alpha.
 */
#pragma once

#include <QColor>

namespace kestrum::host::style {

// The accent colours of the overlays.
inline QColor systemBlue(double alpha = 1.0)
{
    QColor c(0, 122, 255);
    // QColor takes alpha as a fraction from 0 to 1, so 0.5 is half transparent.
    c.setAlphaF(float(alpha));
    return c;
}

inline QColor systemRed(double alpha = 1.0)
{
    QColor c(255, 59, 48);
    c.setAlphaF(float(alpha));
    return c;
}

inline QColor white(double alpha = 1.0)
{
    QColor c(255, 255, 255);
    c.setAlphaF(float(alpha));
    return c;
}

inline QColor black(double alpha = 1.0)
{
    QColor c(0, 0, 0);
    c.setAlphaF(float(alpha));
    return c;
}

}  // namespace kestrum::host::style
