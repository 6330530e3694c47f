#pragma once

#include "host/interactive/selection_models.h"
#include "host/interactive/selection_screen.h"

#include <QObject>
#include <QPointF>

#include <memory>
#include <optional>

namespace kestrum::host {

class HighlightManager;
class ScreenBackdrop;
class SelectionEventHandler;

// The running selection as its overlay windows and views see it: what they
// are made from, and what they report (pointer hits, clicks, the end of a
// pick). Views hold it through a QPointer, since the selection may go first.
class SelectionController : public QObject {
    Q_OBJECT
public:
    explicit SelectionController(QObject* parent = nullptr) : QObject(parent) {}

    virtual CaptureMode captureMode() const = 0;
    virtual const SelectionScreens& screens() const = 0;
    // What the screens showed before the overlays appeared (null until taken).
    virtual std::shared_ptr<ScreenBackdrop> backdrop() const = 0;
    virtual bool isTranslucent() const = 0;

    virtual SelectionEventHandler* eventHandler() = 0;
    virtual HighlightManager* highlightManager() = 0;

    // A click on a window-mode overlay: screen-local top-down point and its screen.
    virtual void handleMouseClicked(const QPointF& point, const SelectionScreen& screen) = 0;
    // Removes whatever is drawn on every area overlay.
    virtual void clearAllSelections() = 0;
    // Shows an area's size next to the pointer (Qt's global coordinates, which
    // every overlay maps alike), on whichever area overlay the pointer is
    // over; an empty text hides it.
    virtual void showAreaSize(const QString& text, const QPointF& pointer) = 0;
    // Confirms the finished rectangle of an area selection, if there is one.
    virtual void confirmArea() = 0;
    // Escape or the cancel button: reports nothing and closes.
    virtual void cancel() = 0;
    // Reports the pick (or nothing) and closes.
    virtual void complete(std::optional<InteractiveSelection> selection) = 0;
};

}  // namespace kestrum::host
