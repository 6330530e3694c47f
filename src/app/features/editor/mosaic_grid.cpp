#include "features/editor/mosaic_grid.h"

#include <cmath>

namespace kestrum::app {

QString MosaicCell::key() const { return QString::number(i) + QLatin1Char('_') + QString::number(j); }

QList<MosaicCell> mosaicCellsAround(QPointF p, double edge)
{
    QList<MosaicCell> cells;
    // Far outside any surface (or not a number): no cell, and no overflow
    // when the cell index is taken as an int.
    constexpr double limit = 1e7;
    if (!(edge > 0) || !(std::abs(p.x()) < limit) || !(std::abs(p.y()) < limit))
        return cells;
    const int bi = static_cast<int>(std::floor(p.x() / edge));
    const int bj = static_cast<int>(std::floor(p.y() / edge));
    const double reach = mosaicReach(edge);
    for (int di = -3; di <= 3; ++di) {
        for (int dj = -3; dj <= 3; ++dj) {
            const MosaicCell cell{bi + di, bj + dj};
            const QPointF d = cell.centre(edge) - p;
            if (std::hypot(d.x(), d.y()) <= reach)
                cells.append(cell);
        }
    }
    return cells;
}

}  // namespace kestrum::app
