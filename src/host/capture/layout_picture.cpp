/*
 * Composes the displays' pictures in two passes: the first unites their places into the bounds of
 * the canvas, the second draws each picture. Both take the places from placeOf with the same
 * scale, so what is drawn fits the canvas.
 */
#include "host/capture/layout_picture.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrum::host {

namespace {

QRect placeOf(const platform::Screen& screen, LayoutSpace space, double highestScale)
{
    if (space == LayoutSpace::native)
        return screen.nativeGeometry;
    // With a highest scale of 2, a display of 1280x720 logical points takes 2560x1440 pixels,
    // whatever its own scale.
    const QSize size(int(std::lround(screen.topLeftFrame.width() * highestScale)),
                     int(std::lround(screen.topLeftFrame.height() * highestScale)));
    return QRect(screen.nativeGeometry.topLeft(), size);
}

}  // namespace

QImage layoutPicture(const platform::ScreenList& screens, const std::vector<QImage>& pictures, LayoutSpace space)
{
    double highestScale = 1;
    for (const platform::Screen& screen : screens)
        highestScale = std::max(highestScale, screen.scaleFactor);
    QRect bounds;
    for (const platform::Screen& screen : screens)
        bounds |= placeOf(screen, space, highestScale);
    if (bounds.isEmpty())
        return {};
    QImage layout(bounds.size(), QImage::Format_RGB32);
    layout.fill(Qt::black);
    QPainter painter(&layout);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (size_t i = 0; i < pictures.size() && i < size_t(screens.size()); ++i) {
        if (pictures[i].isNull())
            continue;
        // Bounds may start below zero: with a display at x = -1920 furthest left, the shift puts
        // it at 0.
        const QRect place = placeOf(screens.all()[i], space, highestScale).translated(-bounds.topLeft());
        // Pixels that fit their place are copied as they are.
        if (pictures[i].size() == place.size())
            painter.drawImage(place.topLeft(), pictures[i]);
        else
            painter.drawImage(place, pictures[i]);
    }
    return layout;
}

}  // namespace kestrum::host
