#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

#include <cstdint>

namespace kestrum::test::rig {

// Every mapped main window of a kestrum process (titled "Kestrum").
QList<uint32_t> mainWindows();

// The main window of the kestrum binary, seen from outside the way a user
// sees it: through the X server and the window manager.
class MainWindow {
public:
    // Waits until a main window is mapped and the window manager has given
    // it its place; false on timeout.
    bool waitShown();
    // Moves it through the window manager and waits until it is there.
    bool moveTo(QPoint at);
    // Waits until nothing on it changes any more: two grabs in a row agree.
    bool waitSettled() const;

    uint32_t id() const { return id_; }
    QRect geometry() const;
    QImage grab() const;
    // A click at a point of the window's own coordinates.
    void clickAt(QPoint local) const;
    // The tool bar's main button (New, or Stop while recording): its left
    // end, which every language's text leaves room for.
    void pressMainButton() const { clickAt(QPoint(30, 32)); }
    // Asks it to close, as its title bar's close button does.
    void close() const;

private:
    uint32_t id_ = 0;
};

}  // namespace kestrum::test::rig
