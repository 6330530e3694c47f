#pragma once

#include <QPoint>
#include <QRect>

#include <xcb/xcb.h>

#include <memory>
#include <optional>

namespace kestrum::platform::x11 {

// Whether anything a recording shows was drawn since it last asked, from the
// X server's DAMAGE reports (and, where the pointer is recorded, its moves and
// shape changes), so that a still screen costs no grab. A connection of its
// own keeps these events away from every other reader. Used from one thread.
class X11DamageWatch {
public:
    // Watches the whole screen or, for a window recording, that window: its
    // drawing, and its being moved, resized, hidden, shown or destroyed.
    // None when the server lacks DAMAGE or XFIXES, or the window is gone.
    static std::unique_ptr<X11DamageWatch> open(std::optional<xcb_window_t> window);
    ~X11DamageWatch();
    X11DamageWatch(const X11DamageWatch&) = delete;
    X11DamageWatch& operator=(const X11DamageWatch&) = delete;

    struct Change {
        bool any = false;
        // The root pixels that may differ (drawing, and the pointer's old and
        // new spots), when known; none: anything may.
        std::optional<QRect> where;
    };
    // What of the recorded area may have changed since the last call: drawing
    // inside area (root pixels, for a screen watch; none: anywhere), or, with
    // followPointer, the pointer moving near it or changing shape. The first
    // call, and any call after the connection broke, says anything may.
    Change take(const std::optional<QRect>& area, bool followPointer);

private:
    X11DamageWatch() = default;
    // Adds the pointer's old and new spots when it moved near area.
    void addPointerMove(const std::optional<QRect>& area, QPoint at, Change& change);
    // Where a pointer at p may be drawn, whatever its shape.
    static QRect cursorSpot(QPoint p);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    uint8_t damageEvent_ = 0;
    uint8_t xfixesEvent_ = 0;
    std::optional<QPoint> pointer_;
    bool asked_ = false;
};

}  // namespace kestrum::platform::x11
