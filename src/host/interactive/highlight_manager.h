#pragma once

#include "host/interactive/selection_models.h"
#include "host/interactive/selection_screen.h"

#include <QList>
#include <QPointer>
#include <QRectF>

#include <optional>

namespace kestrum::host {

class InteractiveOverlayWindow;

// The view of a window-mode overlay, as the highlight reaches it.
class WindowHighlightTarget {
public:
    virtual ~WindowHighlightTarget() = default;
    virtual const std::optional<SelectionScreen>& associatedScreen() const = 0;
    // frame: bottom-up view coordinates of the overlay.
    virtual void showHighlight(const QRectF& frame) = 0;
    virtual void removeHighlight() = 0;
};

// The view of a display-mode overlay: highlighted whole, or not at all.
class DisplayHighlightTarget {
public:
    virtual ~DisplayHighlightTarget() = default;
    virtual const std::optional<SelectionScreen>& associatedScreen() const = 0;
    virtual void showHighlight() = 0;
    virtual void removeHighlight() = 0;
};

// Shows the highlight frame on the overlays that a rectangle touches (their
// content views are the targets above).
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
