#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

namespace kestrum::app {

// The grid that mosaic strokes pixelate on: square cells aligned to the
// editor surface's origin, cell (i, j) covering [i·a, (i+1)·a) × [j·a, (j+1)·a).
struct MosaicCell {
    int i = 0;
    int j = 0;

    QPointF centre(double edge) const { return {(i + 0.5) * edge, (j + 0.5) * edge}; }
    // "12_7" for cell (12, 7).
    QString key() const;
    bool operator==(const MosaicCell&) const = default;
};

// Neighbourhood radius: cells whose centre lies within 2 × edge of a point.
inline double mosaicReach(double edge) { return 2 * edge; }

// The cells of the 7 × 7 block around p whose centres lie within 2 × edge of
// p, i outer and j inner, both from -3 to +3.
QList<MosaicCell> mosaicCellsAround(QPointF p, double edge);

// The colour of a cell that has nothing under it to sample.
inline constexpr QRgb mosaicFallbackGrey = 0xFFBDBDBD;

}  // namespace kestrum::app
