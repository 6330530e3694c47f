#pragma once

#include "channel/value.h"
#include "host/interactive/selection_models.h"
#include "host/interactive/selection_screen.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace kestrum::host {

class HighlightManager;

// Hit tests pointer positions (bottom-left global points) against the
// candidate windows or the screens, and builds the selections.
class SelectionEventHandler {
public:
    // highlights: where highlightWindowAt and highlightDisplayAt show their hits (none: nowhere).
    SelectionEventHandler(HighlightManager* highlights, QList<channel::ValueMap> allWindows, SelectionMode mode,
                          CaptureMode captureMode, SelectionScreens screens);

    void setAllWindows(QList<channel::ValueMap> windows) { allWindows_ = std::move(windows); }
    const QList<channel::ValueMap>& allWindows() const { return allWindows_; }
    SelectionMode selectionMode() const { return selectionMode_; }
    CaptureMode captureMode() const { return captureMode_; }
    const SelectionScreens& screens() const { return screens_; }

    void highlightWindowAt(const QPointF& point) const;
    void highlightDisplayAt(const QPointF& point) const;
    std::optional<InteractiveSelection> selectWindowAt(const QPointF& point) const;
    std::optional<InteractiveSelection> selectDisplayAt(const QPointF& point) const;

    InteractiveSelection handleScreenClicked(const SelectionScreen& screen) const;
    // rect: in the area convention of a selection.
    InteractiveSelection handleAreaSelected(const QRectF& rect, const SelectionScreen& screen, bool saveAs) const;

    // The first candidate (list order) whose rectangle holds the point, with
    // that rectangle in bottom-left global points.
    struct WindowHit {
        qsizetype index;
        QRectF frame;
    };
    std::optional<WindowHit> windowAt(const QPointF& point) const;
    const SelectionScreen* screenAt(const QPointF& point) const;

private:
    HighlightManager* highlights_;
    QList<channel::ValueMap> allWindows_;
    SelectionMode selectionMode_;
    CaptureMode captureMode_;
    SelectionScreens screens_;
};

}  // namespace kestrum::host
