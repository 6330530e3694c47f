#include "host/interactive/screen_backdrop.h"

#include <QPainter>

#include <utility>

namespace kestrum::host {

void ScreenBackdrop::add(SelectionScreen screen, QImage image)
{
    shots_.append({std::move(screen), std::move(image)});
}

const ScreenBackdrop::Shot* ScreenBackdrop::find(uint32_t displayNumber) const
{
    for (const Shot& shot : shots_) {
        // A screen without a display number never matches.
        if (shot.screen.displayNumber == displayNumber)
            return &shot;
    }
    return nullptr;
}

ScreenBackdrop::Shot* ScreenBackdrop::findMutable(uint32_t displayNumber)
{
    for (Shot& shot : shots_) {
        if (shot.screen.displayNumber == displayNumber)
            return &shot;
    }
    return nullptr;
}

ScreenBackdrop ScreenBackdrop::take(uint32_t displayNumber)
{
    ScreenBackdrop taken;
    if (Shot* shot = findMutable(displayNumber))
        taken.shots_.append({shot->screen, std::exchange(shot->image, QImage())});
    return taken;
}

ScreenBackdrop ScreenBackdrop::takeAll()
{
    ScreenBackdrop taken;
    for (Shot& shot : shots_)
        taken.shots_.append({shot.screen, std::exchange(shot.image, QImage())});
    return taken;
}

QRegion ScreenBackdrop::paint(QPainter& painter, const QRectF& area) const
{
    QRegion covered;
    for (const Shot& shot : shots_) {
        const QRectF on = shot.screen.topLeftFrame.intersected(area);
        // Also skips pictures moved out by take(), leaving their area out of the returned region.
        if (on.isEmpty() || shot.image.isNull())
            continue;
        const QRectF frame = shot.screen.topLeftFrame;
        // Pixels per point. A 3840 by 2160 picture of a 1920 by 1080 frame at (1920, 0) gives 2,
        // so an area at (2020, 50) sized 400 by 300 reads pixels from (200, 100) sized 800 by 600.
        const double sx = shot.image.width() / frame.width();
        const double sy = shot.image.height() / frame.height();
        const QRectF source((on.x() - frame.x()) * sx, (on.y() - frame.y()) * sy, on.width() * sx, on.height() * sy);
        const QRectF target = on.translated(-area.topLeft());
        painter.drawImage(target, shot.image, source);
        covered += target.toAlignedRect();
    }
    return covered;
}

}  // namespace kestrum::host
