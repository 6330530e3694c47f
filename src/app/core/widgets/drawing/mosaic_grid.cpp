/*
 * Lists the mosaic cells whose centres lie within reach of a point, by testing the 7 by 7 block
 * around the point's own cell.
 */
#include "core/widgets/drawing/mosaic_grid.h"

#include <cmath>

namespace kestrum::app {

QString MosaicCell::key() const { return QString::number(i) + QLatin1Char('_') + QString::number(j); }

QList<MosaicCell> mosaicCellsAround(QPointF p, double edge)
{
    QList<MosaicCell> cells;
    // Written as a negation so that a NaN edge is refused too.
    if (!(edge > 0) || !std::isfinite(p.x()) || !std::isfinite(p.y()))
        return cells;
    // floor keeps cells even across zero: -0.5 belongs to cell -1, where a plain cast would give
    // 0.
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
