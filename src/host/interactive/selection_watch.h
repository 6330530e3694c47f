#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QPair>
#include <QRect>

#include <functional>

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
// Each is reported once per turn of the event loop.
class SelectionWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit SelectionWatch(QObject* parent = nullptr);
    ~SelectionWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void monitorsChanged();
    void overlaysCovered();

private:
    void watchScreen(QScreen* screen);
    void report(bool& pending, void (SelectionWatch::*signal)());

    QList<QPair<unsigned int, QRect>> monitors_;
    bool monitorsPending_ = false;
    bool coveredPending_ = false;
    bool watchingRoot_ = false;
};

}  // namespace kestrum::host
