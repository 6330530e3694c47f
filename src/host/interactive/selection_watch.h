#pragma once

#include "platform/window_system.h"

#include <QObject>

#include <memory>

class QScreen;

namespace kestrum::host {

// Watches what happens around a running selection:
// - the monitors change (added, removed, moved, resized, rescaled): the
//   backdrop and the overlays no longer fit the screens, so the selection
//   must end (monitorsChanged);
// - another window is mapped, raised or handed back to the root window above
//   the overlays, as every window is when the window manager exits: the
//   overlays must be raised again so that clicks keep reaching them
//   (overlaysCovered). Override-redirect windows (our own overlays and
//   highlight among them) do not count.
// Each is reported once per turn of the event loop. Beyond Qt's screens, the
// window system watches (platform::SurroundingsWatch).
class SelectionWatch : public QObject {
    Q_OBJECT
public:
    explicit SelectionWatch(QObject* parent = nullptr);
    ~SelectionWatch() override;

signals:
    void monitorsChanged();
    void overlaysCovered();

private:
    void watchScreen(QScreen* screen);
    void report(bool& pending, void (SelectionWatch::*signal)());

    std::unique_ptr<platform::SurroundingsWatch> surroundings_;
    bool monitorsPending_ = false;
    bool coveredPending_ = false;
};

}  // namespace kestrum::host
