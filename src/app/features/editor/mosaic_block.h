#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <algorithm>
#include <memory>

namespace kestrum::app {

// One square cell of a mosaic, filled with a flat colour. Blocks have no value
// equality: elements hold them through shared pointers and compare the
// pointers, so two cells of equal content are still different cells.
struct MosaicBlock {
    QPointF position;  // centre of the cell
    QColor color;
    double size = 0;  // edge length

    // "MosaicBlock(position: …, color: …, size: …)"
    QString toString() const;

    bool operator==(const MosaicBlock&) const = delete;
};

using MosaicBlockRef = std::shared_ptr<const MosaicBlock>;
using MosaicBlockList = QList<MosaicBlockRef>;

inline MosaicBlockRef makeMosaicBlock(QPointF position, const QColor& color, double size)
{
    return std::make_shared<const MosaicBlock>(MosaicBlock{position, color, size});
}

// Edge of a mosaic cell for a stroke-width setting: three times the width,
// but never below 12 logical pixels.
inline double mosaicCellSize(int strokeWidth)
{
    return std::max(3.0 * strokeWidth, 12.0);
}

}  // namespace kestrum::app
