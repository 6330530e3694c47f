#pragma once

#include "platform/window_system.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QPair>
#include <QRect>

namespace kestrum::platform::x11 {

class RootSubstructureSelection;

// Reads the X events Qt receives: RandR and root-geometry changes that alter
// the server's list of monitors, and other programs' windows mapped,
// reparented to or restacked on the root window. Override-redirect windows
// (our own overlays and highlight among them) do not count.
class X11SurroundingsWatch : public SurroundingsWatch, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11SurroundingsWatch(RootSubstructureSelection& rootSelection);
    ~X11SurroundingsWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    RootSubstructureSelection& rootSelection_;
    QList<QPair<unsigned int, QRect>> monitors_;
    bool watchingRoot_ = false;
};

}  // namespace kestrum::platform::x11
