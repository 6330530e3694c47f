/*
 * Colours a mosaic cell by averaging a sparse lattice of snapshot pixels and shifting each channel
 * at random. The overload with two arguments only supplies the random source; the other does the
 * work and gives repeatable colours when its source is repeatable.
 */
#include "features/editor/mosaic_sampler.h"

#include "features/editor/mosaic_grid.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace kestrum::app {

MosaicSampler::MosaicSampler(const QImage& snapshot)
{
    if (!snapshot.isNull())
        pixels_ = snapshot.convertToFormat(QImage::Format_RGBA8888);
}

QColor MosaicSampler::sample(QPointF centre, double edge) const
{
    // Seeded from the system for every use: nothing about the colours can be
    // predicted or replayed from earlier cells.
    QRandomGenerator random(QRandomGenerator::system()->generate());
    return sample(centre, edge, [&random] { return static_cast<int>(random.bounded(60)); });
}

QColor MosaicSampler::sample(QPointF centre, double edge, const RandomSource& random) const
{
    const QColor fallback = QColor::fromRgba(mosaicFallbackGrey);
    if (pixels_.isNull() || !(edge > 0) || !std::isfinite(centre.x()) || !std::isfinite(centre.y()))
        return fallback;
    const int width = pixels_.width();
    const int height = pixels_.height();

    // The sampled region includes both ends, clipped to the snapshot.
    const double half = edge / 2;
    const double x0 = std::floor(centre.x() - half), x1 = std::floor(centre.x() + half);
    const double y0 = std::floor(centre.y() - half), y1 = std::floor(centre.y() + half);
    // Tested on the doubles, before the casts: past this point the clipped ends fit an int, and
    // left and top cannot exceed right and bottom.
    if (x1 < 0 || y1 < 0 || x0 > width - 1 || y0 > height - 1)
        return fallback;
    const int left = static_cast<int>(std::max(x0, 0.0));
    const int right = static_cast<int>(std::min(x1, width - 1.0));
    const int top = static_cast<int>(std::max(y0, 0.0));
    const int bottom = static_cast<int>(std::min(y1, height - 1.0));
    // An edge of 12 gives step 3, so a cell from 0 to 12 reads 5 × 5 pixels; the minimum of 1
    // keeps the loops advancing for edges under 4.
    const int step = std::max(static_cast<int>(std::floor(edge / 4)), 1);

    quint64 red = 0, green = 0, blue = 0, count = 0;
    for (int y = top; y <= bottom; y += step) {
        const uchar* row = pixels_.constScanLine(y);
        for (int x = left; x <= right; x += step) {
            const uchar* px = row + 4 * x;
            red += px[0];
            green += px[1];
            blue += px[2];
            ++count;
        }
    }
    if (count == 0)
        return fallback;

    const auto channel = [&](quint64 sum) {
        const int mean = static_cast<int>(std::lround(static_cast<double>(sum) / count));
        // With a mean of 250, a draw of 59 gives 279 and is cut to 255.
        return std::clamp(mean + random() - 30, 0, 255);
    };
    // Separate statements fix the order of the draws as red, green, blue; as arguments of one call
    // their order would be unspecified.
    const int r = channel(red);
    const int g = channel(green);
    const int b = channel(blue);
    return QColor(r, g, b);
}

}  // namespace kestrum::app
