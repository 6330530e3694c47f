#pragma once

#include <QRect>
#include <QRectF>

#include <optional>

namespace kestrum::host {

// The area last confirmed on the overlays, kept in the preferences for
// `capture area --last`: layout points, whole ones (the area's own points
// are whole on every display the overlays draw on).
std::optional<QRect> storedLastArea();
void storeLastArea(const QRectF& layoutRect);

}  // namespace kestrum::host
