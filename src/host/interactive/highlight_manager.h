#pragma once

#include "host/interactive/selection_models.h"

#include <QList>
#include <QPointer>
#include <QRectF>

namespace kestrum::host {

class InteractiveOverlayWindow;

// Shows the highlight frame on the overlays that a rectangle touches.
class HighlightManager {
public:
    HighlightManager(QList<QPointer<InteractiveOverlayWindow>> overlayWindows, SelectionMode mode);

    void setOverlayWindows(QList<QPointer<InteractiveOverlayWindow>> windows) { overlayWindows_ = std::move(windows); }

    // frame: bottom-left global points.
    void showHighlight(const QRectF& frame);
    void removeHighlight();

private:
    QList<QPointer<InteractiveOverlayWindow>> overlayWindows_;
    SelectionMode selectionMode_;
};

}  // namespace kestrum::host
