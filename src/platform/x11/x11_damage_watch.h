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
    // Watches the whole screen and, for a window recording, that window too:
    // a redirected window's drawing reaches the screen only once composited.
    // None when the server lacks DAMAGE or XFIXES.
    static std::unique_ptr<X11DamageWatch> open(std::optional<xcb_window_t> window);
    ~X11DamageWatch();
    X11DamageWatch(const X11DamageWatch&) = delete;
    X11DamageWatch& operator=(const X11DamageWatch&) = delete;

    // Whether the area (root pixels; for a window recording anything of the
    // window counts) may have changed since the last call. The first call,
    // and any call after the connection broke, says yes.
    bool takeChanged(const std::optional<QRect>& area, bool followPointer);

private:
    X11DamageWatch() = default;

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    uint8_t damageEvent_ = 0;
    uint8_t xfixesEvent_ = 0;
    uint32_t screenDamage_ = 0;
    uint32_t windowDamage_ = 0;
    xcb_window_t window_ = 0;
    std::optional<QPoint> pointer_;
    bool asked_ = false;
};

}  // namespace kestrum::platform::x11
