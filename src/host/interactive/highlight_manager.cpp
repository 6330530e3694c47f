/*
 * Passes a highlight rectangle to the content views of a set of overlays, as the selection mode
 * asks. In window mode an overlay gets the part on its own screen, in display mode the overlay
 * whose screen has that exact frame lights up, and area mode does nothing. Showing does not clear
 * overlays that fail the test; removeHighlight() does that for the whole list.
 */
#include "host/interactive/highlight_manager.h"

#include "host/interactive/coordinate_converter.h"
#include "host/interactive/interactive_overlay_window.h"

namespace kestrum::host {

HighlightManager::HighlightManager(QList<QPointer<InteractiveOverlayWindow>> overlayWindows, SelectionMode mode)
    : overlayWindows_(std::move(overlayWindows)), selectionMode_(mode)
{
}

void HighlightManager::showHighlight(const QRectF& frame)
{
    for (const auto& window : overlayWindows_) {
        // A QPointer turns null once its overlay is destroyed, so the list may hold gaps.
        if (!window)
            continue;
        switch (selectionMode_) {
        case SelectionMode::window: {
            auto* view = dynamic_cast<WindowHighlightTarget*>(window->contentView());
            if (!view || !view->associatedScreen())
                break;
            // A window from x 1800 to 2100 over screens meeting at 1920 is cut to 1800-1920 for
            // overlays on the first and 1920-2100 on the second.
            const QRectF on = frame.intersected(view->associatedScreen()->frame);
            if (on.isEmpty())
                break;
            view->showHighlight(CoordinateConverter::globalToView(on, window->frame()));
            break;
        }
        case SelectionMode::display: {
            auto* view = dynamic_cast<DisplayHighlightTarget*>(window->contentView());
            if (view && view->associatedScreen() && view->associatedScreen()->frame == frame)
                view->showHighlight();
            break;
        }
        case SelectionMode::area:
            return;
        }
    }
}

void HighlightManager::removeHighlight()
{
    for (const auto& window : overlayWindows_) {
        if (!window)
            continue;
        switch (selectionMode_) {
        case SelectionMode::window:
            if (auto* view = dynamic_cast<WindowHighlightTarget*>(window->contentView()))
                view->removeHighlight();
            break;
        case SelectionMode::display:
            if (auto* view = dynamic_cast<DisplayHighlightTarget*>(window->contentView()))
                view->removeHighlight();
            break;
        case SelectionMode::area:
            return;
        }
    }
}

}  // namespace kestrum::host
