/*
 * Turns pointer positions into highlights and finished picks. Window entries hold y-down
 * rectangles, so windowAt converts each one to bottom-left global points before testing it, while
 * screen frames are in that space already. The highlight and select calls share windowAt and
 * screenAt, so a click picks what was highlighted at that point as long as the window list stays
 * the same. No hit is kept between calls; each call searches the present lists again.
 */
#include "host/interactive/selection_event_handler.h"

#include "host/interactive/coordinate_converter.h"
#include "host/interactive/highlight_manager.h"
#include "host/interactive/window_filter.h"

namespace kestrum::host {

namespace {

// An id that yields no integer or lies outside 0 … 4294967295 becomes 0. Without the range check
// the cast would wrap, turning −1 into 4294967295.
uint32_t windowIdOf(const channel::ValueMap& entry)
{
    const auto id = entry.value(window_entry::windowId).integer();
    return id && *id >= 0 && *id <= int64_t(UINT32_MAX) ? uint32_t(*id) : 0;
}

// The fallback covers a missing key and a value of another type, but not an empty string, which
// comes back as it is.
QString textOr(const channel::ValueMap& entry, const QString& key, const QString& fallback)
{
    const channel::Value* v = entry.find(key);
    return v && v->isString() ? v->toString() : fallback;
}

}  // namespace

SelectionEventHandler::SelectionEventHandler(HighlightManager* highlights, QList<channel::ValueMap> allWindows,
                                             SelectionMode mode, CaptureMode captureMode, SelectionScreens screens)
    : highlights_(highlights),
      allWindows_(std::move(allWindows)),
      selectionMode_(mode),
      captureMode_(captureMode),
      screens_(std::move(screens))
{
}

std::optional<SelectionEventHandler::WindowHit> SelectionEventHandler::windowAt(const QPointF& point) const
{
    // Flipping y needs the primary display's height; without it no entry can be placed, so nothing
    // is hit.
    const auto H = CoordinateConverter::primaryHeight(screens_);
    if (!H)
        return std::nullopt;
    for (qsizetype i = 0; i < allWindows_.size(); ++i) {
        const channel::ValueMap& e = allWindows_[i];
        const QRectF enumerated(CoordinateConverter::extractDouble(e, window_entry::x),
                                CoordinateConverter::extractDouble(e, window_entry::y),
                                CoordinateConverter::extractDouble(e, window_entry::width),
                                CoordinateConverter::extractDouble(e, window_entry::height));
        // An entry without a positive size is passed over and the search goes on with those behind
        // it.
        if (enumerated.width() <= 0 || enumerated.height() <= 0)
            continue;
        const QRectF frame = CoordinateConverter::enumeratedToGlobal(enumerated, *H);
        // The first match ends the search, so the list must be topmost first for the front one of
        // two overlapping windows to win.
        if (CoordinateConverter::contains(frame, point))
            return WindowHit{i, frame};
    }
    return std::nullopt;
}

// The result points into screens_ and must not outlive this handler. Null means that the point
// lies on no screen.
const SelectionScreen* SelectionEventHandler::screenAt(const QPointF& point) const
{
    for (const SelectionScreen& s : screens_) {
        if (CoordinateConverter::contains(s.frame, point))
            return &s;
    }
    return nullptr;
}

void SelectionEventHandler::highlightWindowAt(const QPointF& point) const
{
    if (!highlights_)
        return;
    // A miss takes the highlight away, or the last window would stay marked while the pointer is
    // over none.
    if (const auto hit = windowAt(point))
        highlights_->showHighlight(hit->frame);
    else
        highlights_->removeHighlight();
}

void SelectionEventHandler::highlightDisplayAt(const QPointF& point) const
{
    if (!highlights_)
        return;
    if (const SelectionScreen* s = screenAt(point))
        highlights_->showHighlight(s->frame);
    else
        highlights_->removeHighlight();
}

std::optional<InteractiveSelection> SelectionEventHandler::selectWindowAt(const QPointF& point) const
{
    const auto hit = windowAt(point);
    if (!hit)
        return std::nullopt;
    // The index fits only the list that windowAt has just searched; a hit kept across
    // setAllWindows would be stale.
    const channel::ValueMap& e = allWindows_[hit->index];
    InteractiveSelection s;
    s.type = QStringLiteral("window");
    s.windowId = windowIdOf(e);
    s.frame = hit->frame;
    s.name = textOr(e, window_entry::ownerName, QStringLiteral("Unknown App")) + QStringLiteral(" - ")
        + textOr(e, window_entry::title, QStringLiteral("Untitled"));
    return s;
}

std::optional<InteractiveSelection> SelectionEventHandler::selectDisplayAt(const QPointF& point) const
{
    if (const SelectionScreen* s = screenAt(point))
        return handleScreenClicked(*s);
    return std::nullopt;
}

InteractiveSelection SelectionEventHandler::handleScreenClicked(const SelectionScreen& screen) const
{
    InteractiveSelection s;
    s.type = QStringLiteral("display");
    s.displayId = screen.reportedDisplayId();
    s.frame = screen.frame;
    s.name = screen.name;
    return s;
}

// The rectangle goes into the selection as given, neither converted nor clipped to the screen.
InteractiveSelection SelectionEventHandler::handleAreaSelected(const QRectF& rect, const SelectionScreen& screen,
                                                               bool saveAs) const
{
    InteractiveSelection s;
    s.type = QStringLiteral("area");
    s.displayId = screen.reportedDisplayId();
    s.frame = rect;
    s.name = areaSelectionName(rect.width(), rect.height());
    s.saveAs = saveAs;
    return s;
}

}  // namespace kestrum::host
