#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

namespace kestrum::test::rig {

// What the X server shows in a rectangle of the root window (root pixels),
// read with a plain GetImage on a connection of the test's own: a copy that
// shares no code with Kestrum's capture.
QImage grabRootXcb(const QRect& native);

// A window of the test process (to Kestrum a foreign one) whose background
// is a known picture: the X server paints it itself on every expose, so it
// needs no event loop. Mapped as a normal window, which the window manager
// frames and focuses.
class XcbPatternWindow {
public:
    XcbPatternWindow(const QString& title, const QImage& image, QPoint nativePosition);
    ~XcbPatternWindow();
    XcbPatternWindow(const XcbPatternWindow&) = delete;
    XcbPatternWindow& operator=(const XcbPatternWindow&) = delete;

    uint32_t windowId() const;
    // Waits until the screen shows the whole picture where the window is
    // (its client area, which the window manager may have moved), and
    // answers that area in root pixels; an empty one on timeout.
    QRect waitShown();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kestrum::test::rig
