/*
 * Gives rendering tests an offscreen image to paint a DrawingPainter on, and ways to probe the
 * result. Painting and at() use logical coordinates, while count() and blobs() walk device pixels,
 * so their areas grow with the square of the ratio. Colour helpers serve as predicates or
 * comparisons for these probes.
 */
#pragma once

#include "features/editor/drawing_painter.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>

namespace kestrum::test {

// An offscreen surface at a device pixel ratio, addressed in logical pixels.
struct Canvas {
    QSize size;
    double ratio;
    QImage image;

    Canvas(QSize logical, double dpr, QColor background = Qt::black)
        : size(logical), ratio(dpr), image(logical * dpr, QImage::Format_ARGB32_Premultiplied)
    {
        // Set before a QPainter opens the image, so that the painter scales logical coordinates to
        // device pixels. A 240 by 160 canvas at ratio 2 holds 480 by 320 pixels.
        image.setDevicePixelRatio(dpr);
        image.fill(background);
    }

    void paint(const app::DrawingPainter& painter)
    {
        // Paints over what the image already holds. Another painter still active on the image
        // would make this one fail to begin.
        QPainter p(&image);
        painter.paint(p, QSizeF(size));
    }

    // The device pixel that covers the logical point (x, y).
    QColor at(double x, double y) const
    {
        // At ratio 2 the point (10.3, 5) reads pixel (20, 10).
        return image.pixelColor(static_cast<int>(std::floor(x * ratio)), static_cast<int>(std::floor(y * ratio)));
    }

    // Device pixels matching pred, as a count.
    int count(const std::function<bool(QColor)>& pred) const
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += pred(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    }

    // Connected groups of device pixels matching pred (4-neighbourhood).
    int blobs(const std::function<bool(QColor)>& pred) const
    {
        const int w = image.width(), h = image.height();
        std::vector<char> seen(static_cast<size_t>(w * h), 0);
        int groups = 0;
        std::vector<QPoint> stack;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (seen[y * w + x] || !pred(image.pixelColor(x, y)))
                    continue;
                ++groups;
                stack.push_back({x, y});
                // Marked when pushed, not when popped, so no pixel enters the stack twice.
                seen[y * w + x] = 1;
                while (!stack.empty()) {
                    const QPoint p = stack.back();
                    stack.pop_back();
                    for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                        const QPoint q = p + d;
                        // The range tests come first, because they guard the index into seen.
                        if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h || seen[q.y() * w + q.x()])
                            continue;
                        if (!pred(image.pixelColor(q)))
                            continue;
                        seen[q.y() * w + q.x()] = 1;
                        stack.push_back(q);
                    }
                }
            }
        }
        return groups;
    }
};

// The tolerance is inclusive and holds for each channel separately; alpha is ignored.
inline bool near(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

inline bool isBlack(QColor c) { return c.red() < 8 && c.green() < 8 && c.blue() < 8; }

}  // namespace kestrum::test
