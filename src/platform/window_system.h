#pragma once

#include <QObject>
#include <Qt>

#include <memory>

class QWindow;

namespace kestrum::platform {

// What happens around a running selection beyond what QScreen reports. Each
// signal may come several times in a row; the receiver folds them.
class SurroundingsWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The display system's own list of monitors changed (Qt does not always
    // tell of a monitor that changed size).
    void monitorsChanged();
    // Another program's window came above the overlays (mapped, raised, or
    // handed back to the root window as every window is when the window
    // manager exits): clicks would no longer reach the overlays.
    void overlaysCovered();
};

// What the overlays need from the window system, beyond Qt.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // The flags of an overlay window, beyond Qt::Window.
    virtual Qt::WindowFlags overlayFlags() const = 0;
    // Whether each overlay is shown full screen on its own screen, because
    // the window system places no window where the client asks.
    virtual bool overlaysFullScreen() const = 0;
    // Marks the window as ours, so that window lists can leave it out.
    virtual void markOwnWindow(QWindow* window) = 0;
    // Whether translucent windows show what lies below (a compositing manager
    // runs); without it the overlays paint the frozen picture.
    virtual bool liveTranslucency() const = 0;
    // Takes the keyboard for the window; false while it cannot yet (the
    // window is not shown): try again.
    virtual bool takeKeyboard(QWindow* window) = 0;
    // Whether the window is shown on screen, as the display system says.
    virtual bool isShown(QWindow* window) const = 0;
    virtual std::unique_ptr<SurroundingsWatch> watchSurroundings() = 0;
};

}  // namespace kestrum::platform
