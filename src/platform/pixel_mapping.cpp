/*
 * Scales logical points by the screen's factor and clamps the result to the screen. Start edges
 * round down and end edges up, so a partly covered pixel counts as covered. The slack keeps a
 * product such as 100.0000000001 from spilling into the next pixel.
 */
#include "platform/pixel_mapping.h"

#include <algorithm>
#include <cmath>

namespace kestrum::platform {

namespace {

// Tolerance for points that are whole pixels but came out of a division.
constexpr double kSlack = 1e-6;

int endEdge(double points, double logicalSize, int pixels, double scale)
{
    // At a scale of 1.5, 682 points give 1023, one short of the 1024 pixels, so the far edge
    // bypasses the product.
    if (points >= logicalSize - kSlack)
        return pixels;
    return std::clamp(int(std::ceil(points * scale - kSlack)), 0, pixels);
}

int startEdge(double points, int pixels, double scale)
{
    return std::clamp(int(std::floor(points * scale + kSlack)), 0, pixels);
}

}  // namespace

QPoint physicalPixelAt(QPointF local, const Screen& screen)
{
    const QSize pixels = screen.nativeGeometry.size();
    const double s = screen.scaleFactor;
    return {std::clamp(int(std::floor(local.x() * s + kSlack)), 0, std::max(0, pixels.width() - 1)),
            std::clamp(int(std::floor(local.y() * s + kSlack)), 0, std::max(0, pixels.height() - 1))};
}

QRect physicalRect(const QRectF& local, const Screen& screen)
{
    const QSize pixels = screen.nativeGeometry.size();
    const QSizeF points = screen.topLeftFrame.size();
    const double s = screen.scaleFactor;
    const QRectF r = local.normalized();
    const int left = startEdge(r.left(), pixels.width(), s);
    const int top = startEdge(r.top(), pixels.height(), s);
    const int right = endEdge(r.right(), points.width(), pixels.width(), s);
    const int bottom = endEdge(r.bottom(), points.height(), pixels.height(), s);
    // right and bottom are one past the last pixel, hence a size here and not QRect's inclusive
    // corner.
    return QRect(QPoint(left, top), QSize(std::max(0, right - left), std::max(0, bottom - top)));
}

}  // namespace kestrum::platform
