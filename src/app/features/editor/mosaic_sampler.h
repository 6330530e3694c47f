#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

#include <functional>

namespace kestrum::app {

// Averages the colour under a mosaic cell from a snapshot of the editor
// surface (one image pixel per logical pixel). The snapshot is converted to
// 8-bit RGBA once, when it is set, and every cell reads that one copy.
class MosaicSampler {
public:
    // A random integer from 0 to 59, fresh for every channel of every cell.
    using RandomSource = std::function<int()>;

    MosaicSampler() = default;
    explicit MosaicSampler(const QImage& snapshot);

    bool isEmpty() const { return pixels_.isNull(); }
    const QImage& pixels() const { return pixels_; }

    // The cell's mean colour, each channel moved by a random -30..+29 and
    // clamped; the fallback grey when no pixel of the cell lies in the snapshot.
    QColor sample(QPointF centre, double edge) const;
    QColor sample(QPointF centre, double edge, const RandomSource& random) const;

private:
    QImage pixels_;
};

}  // namespace kestrum::app
