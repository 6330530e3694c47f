#pragma once

#include "platform/result.h"
#include "platform/screens.h"

#include <QImage>
#include <QRect>
#include <QRectF>

namespace kestrum::platform::wayland {

// The smallest rectangle holding every screen's top-left frame, in logical
// points: what a picture of the whole layout shows.
QRectF layoutBox(const ScreenList& screens);

// Where an output lies in a picture of the whole layout, and whether its
// pixels are there one for one.
struct OutputCutPlan {
    QRect source;  // in the picture's pixels
    bool exact = false;  // the picture's scale is the output's: source is its physical size
};

// The picture's scale k is its width over the layout box's; an output's
// rectangle is its logical frame, from the box's corner, times k. Fails when
// the picture does not cover the output.
Result<OutputCutPlan> planOutputCut(QSize picture, const QRectF& layoutBox, const Screen& screen);

// The output's physical pixels cut from the picture (Format_RGB32 if the
// picture is). Exact where the output's scale equals the picture's; anywhere
// else the desktop drew the output resampled into the picture, and the cut is
// resampled back to the output's physical size, which cannot undo that
// exactly.
Result<QImage> cutOutput(const QImage& picture, const QRectF& layoutBox, const Screen& screen);

}  // namespace kestrum::platform::wayland
