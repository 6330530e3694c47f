#include "host/interactive/overlay_window_factory.h"

#include "host/interactive/area_selector_view.h"
#include "host/interactive/coordinate_converter.h"
#include "host/interactive/display_overlay_view.h"
#include "host/interactive/interactive_overlay_view.h"
#include "host/interactive/interactive_overlay_window.h"
#include "host/interactive/selection_controller.h"
#include "host/interactive/selection_log.h"
#include "host/interactive/selection_style.h"
#include "host/interactive/window_filter.h"
#include "platform/log_text.h"
#include "platform/platform_factory.h"
#include "platform/window_system.h"

#include <QDebug>

namespace kestrum::host {

OverlayWindowFactory::OverlayWindowFactory(SelectionController* selector) : selector_(selector) {}

void OverlayWindowFactory::orderFront(const Windows& windows)
{
    for (qsizetype i = 0; i < windows.size(); ++i) {
        // A window deleted since it was made has become null in the list and is skipped.
        if (windows[i])
            windows[i]->orderFront(i == windows.size() - 1);
    }
}

OverlayWindowFactory::Windows OverlayWindowFactory::createWindowOverlays(const QList<channel::ValueMap>& windows)
{
    Windows result;
    if (!selector_)
        return result;
    const SelectionScreens& screens = selector_->screens();
    if (platform::sharedWindowSystem().overlaysFullScreen())
        return createWindowOverlaysPerScreen(windows);
    const auto H = CoordinateConverter::primaryHeight(screens);
    for (const channel::ValueMap& entry : windows) {
        const QRectF enumerated(CoordinateConverter::extractDouble(entry, window_entry::x),
                                CoordinateConverter::extractDouble(entry, window_entry::y),
                                CoordinateConverter::extractDouble(entry, window_entry::width),
                                CoordinateConverter::extractDouble(entry, window_entry::height));
        if (!H || enumerated.width() <= 0 || enumerated.height() <= 0) {
            logLine(QStringLiteral("Skipping window due to invalid frame"));
            continue;
        }
        const QRectF frame = CoordinateConverter::enumeratedToGlobal(enumerated, *H);
        const SelectionScreen* screen = nullptr;
        for (const SelectionScreen& s : screens) {
            if (s.frame.intersects(frame)) {
                screen = &s;
                break;
            }
        }
        if (!screen) {
            logLine(QStringLiteral("Skipping window due to invalid frame"));
            continue;
        }
        // Titles are other programs' text and often private: only at debug level.
        const channel::Value* title = entry.find(window_entry::title);
        qDebug().noquote() << QStringLiteral("Creating overlay window for %1 at (%2, %3, %4, %5) on screen %6")
                                  .arg(platform::logSafe(title && title->isString() ? title->toString()
                                                                                    : QStringLiteral("Untitled")))
                                  .arg(frame.x())
                                  .arg(frame.y())
                                  .arg(frame.width())
                                  .arg(frame.height())
                                  .arg(platform::logSafe(screen->name));
        auto* window = new InteractiveOverlayWindow(frame, enumerated, *screen, kWindowOverlayTitle,
                                                    selector_->backdrop(), selector_->isTranslucent());
        window->setContentView(new InteractiveOverlayView(selector_, *screen));
        result.append(window);
    }
    logLine(QStringLiteral("Created %1 window overlays").arg(result.size()));
    return result;
}

OverlayWindowFactory::Windows OverlayWindowFactory::createWindowOverlaysPerScreen(const QList<channel::ValueMap>& windows)
{
    // Where overlays cannot be placed over each window, each screen gets one
    // that covers it and highlights whichever listed window lies under the
    // pointer; none at all when no window is listed, so that the selection
    // says so and ends.
    Windows result;
    if (windows.isEmpty())
        return result;
    for (const channel::ValueMap& entry : windows) {
        // Titles are other programs' text and often private: only at debug level.
        const channel::Value* title = entry.find(window_entry::title);
        qDebug().noquote() << QStringLiteral("Window candidate %1 at (%2, %3, %4, %5)")
                                  .arg(platform::logSafe(title && title->isString() ? title->toString()
                                                                                    : QStringLiteral("Untitled")))
                                  .arg(CoordinateConverter::extractDouble(entry, window_entry::x))
                                  .arg(CoordinateConverter::extractDouble(entry, window_entry::y))
                                  .arg(CoordinateConverter::extractDouble(entry, window_entry::width))
                                  .arg(CoordinateConverter::extractDouble(entry, window_entry::height));
    }
    for (const SelectionScreen& s : selector_->screens()) {
        auto* window = new InteractiveOverlayWindow(s.frame, s.topLeftFrame, s, kWindowOverlayTitle,
                                                    selector_->backdrop(), selector_->isTranslucent());
        window->setContentView(new InteractiveOverlayView(selector_, s));
        result.append(window);
    }
    logLine(QStringLiteral("Created %1 screen-wide window overlays for %2 windows").arg(result.size()).arg(windows.size()));
    return result;
}

OverlayWindowFactory::Windows OverlayWindowFactory::createDisplayOverlays()
{
    Windows result;
    if (!selector_)
        return result;
    for (const SelectionScreen& s : selector_->screens()) {
        // A screen already carries both of its rectangles, so nothing needs converting;
        // topLeftFrame takes the place that the enumerated rectangle has for a candidate window.
        auto* window = new InteractiveOverlayWindow(s.frame, s.topLeftFrame, s, kDisplayOverlayTitle,
                                                    selector_->backdrop(), selector_->isTranslucent());
        window->setContentView(new DisplayOverlayView(selector_, s));
        result.append(window);
    }
    return result;
}

OverlayWindowFactory::Windows OverlayWindowFactory::createAreaOverlays()
{
    Windows result;
    if (!selector_)
        return result;
    const CaptureMode captureMode = selector_ ? selector_->captureMode() : CaptureMode::screenshot;
    for (const SelectionScreen& s : selector_->screens()) {
        // Every screen gets its own window and view, built from that screen's frames.
        auto* window = new InteractiveOverlayWindow(s.frame, s.topLeftFrame, s, kAreaOverlayTitle,
                                                    selector_->backdrop(), selector_->isTranslucent());
        // A faint tint over the whole display.
        window->setTint(style::black(0.1));
        window->setContentView(new AreaSelectorView(selector_, s, captureMode));
        result.append(window);
    }
    return result;
}

}  // namespace kestrum::host
