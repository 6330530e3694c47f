#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <string>

#include <xcb/xcb.h>

namespace kestrum::test {

// A top-level X window made over its own connection, whose pixels the server
// paints itself (a background colour or a background pixmap), so what it shows
// is known exactly without any drawing by the test.
class XTestWindow {
public:
    struct Options {
        QRect geometry{100, 100, 300, 200};  // requested, root pixels
        QString title;  // none when empty
        QByteArray instance = "xtestwindow";
        QByteArray className = "XTestWindow";  // WM_CLASS; none when both are empty
        QColor color = Qt::red;
        QImage pattern;  // tiled as background instead of color when set
    };

    explicit XTestWindow(const Options& options);
    ~XTestWindow();
    XTestWindow(const XTestWindow&) = delete;
    XTestWindow& operator=(const XTestWindow&) = delete;

    xcb_window_t id() const { return window_; }
    // Maps the window and waits until it is viewable (and managed, when a
    // window manager runs). False on timeout.
    bool show();
    void raise();
    // Puts the window's own top-left corner (not its frame's) at root and
    // waits until the server reports it there; false on timeout. A window
    // manager may place a new window elsewhere than asked: this is how a test
    // puts one exactly where it wants it.
    bool moveTo(QPoint root);
    // Where the window is now, in root pixels (asked of the server).
    QRect rootGeometry() const;
    void destroy();

    // Whether an EWMH window manager runs on the display.
    static bool windowManagerRunning();
    // An image of random-looking colours (fixed seed), opaque.
    static QImage noise(QSize size, uint32_t seed = 1);

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_pixmap_t background_ = 0;
};

// Moves the pointer (XTEST-free: a warp on the root) and waits until the
// server reports it there.
bool warpPointer(QPoint root);

// The root window's pixels in rect as an independent tool sees them
// (ImageMagick import), or a null image when that fails.
QImage importRoot(const QRect& rect);

// Empty when a and b hold the same pixels (compared as opaque RGB), else a
// description of the first difference.
std::string pixelDifference(const QImage& a, const QImage& b);

}  // namespace kestrum::test
