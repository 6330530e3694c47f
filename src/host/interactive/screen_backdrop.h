#pragma once

#include "host/interactive/selection_screen.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QRegion>

#include <cstdint>

class QPainter;

namespace kestrum::host {

// What every screen showed just before the overlays appeared, in physical
// pixels. Overlays paint it where translucency is unavailable, and interactive
// screenshots are cut from it, so they can never contain an overlay pixel nor
// depend on other programs repainting after the overlays are gone.
class ScreenBackdrop {
public:
    struct Shot {
        SelectionScreen screen;
        QImage image;  // covers screen.topLeftFrame; its device pixel ratio is the scale
    };

    void add(SelectionScreen screen, QImage image);
    const QList<Shot>& shots() const { return shots_; }
    bool isEmpty() const { return shots_.isEmpty(); }

    // The shot of the screen with that display number.
    const Shot* find(uint32_t displayNumber) const;
    // Moves one display's picture into a backdrop of its
    // own, so that its new owner can draw into it without a copy. This one
    // then paints black there: take only once the overlays are gone.
    ScreenBackdrop take(uint32_t displayNumber);
    // Every display's picture, moved likewise.
    ScreenBackdrop takeAll();
    // The only holder of a picture may change it in place.
    Shot* findMutable(uint32_t displayNumber);

    // Paints what lay under a widget covering `area` (top-left global points)
    // into a painter whose origin is the widget's top-left corner; returns the
    // part of the widget it covered.
    QRegion paint(QPainter& painter, const QRectF& area) const;

private:
    QList<Shot> shots_;
};

}  // namespace kestrum::host
