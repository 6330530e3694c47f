#include "platform/x11/x11_damage_watch.h"

#include "platform/x11/connection.h"

#include <xcb/damage.h>
#include <xcb/xfixes.h>

#include <utility>

namespace kestrum::platform::x11 {

namespace {

// Room around the pointer's spot for the largest cursor image drawn in.
constexpr int kCursorReach = 64;

}  // namespace

std::unique_ptr<X11DamageWatch> X11DamageWatch::open(std::optional<xcb_window_t> window)
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    std::unique_ptr<X11DamageWatch> watch(new X11DamageWatch);
    watch->connection_ = c;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!damage || !damage->present || !xfixes || !xfixes->present)
        return nullptr;
    // Both extensions answer only to clients that said which version they speak.
    Reply<xcb_xfixes_query_version_reply_t> fixesVersion(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    Reply<xcb_damage_query_version_reply_t> damageVersion(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    if (!fixesVersion || !damageVersion)
        return nullptr;
    watch->damageEvent_ = damage->first_event;
    watch->xfixesEvent_ = xfixes->first_event;

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    watch->root_ = screens.data->root;

    // Raw rectangles: each drawing is told where it went, and nothing has to
    // be acknowledged, so no drawing between two looks can go unseen.
    watch->screenDamage_ = xcb_generate_id(c);
    const xcb_void_cookie_t created =
        xcb_damage_create_checked(c, watch->screenDamage_, watch->root_, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    if (window) {
        watch->window_ = *window;
        watch->windowDamage_ = xcb_generate_id(c);
        xcb_damage_create(c, watch->windowDamage_, *window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    }
    xcb_xfixes_select_cursor_input(c, watch->root_, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    // Only the screen's damage is checked: a window gone already is told by
    // the capture itself.
    if (Reply<xcb_generic_error_t> error{xcb_request_check(c, created)})
        return nullptr;
    return watch;
}

X11DamageWatch::~X11DamageWatch()
{
    if (connection_)
        xcb_disconnect(connection_);
}

bool X11DamageWatch::takeChanged(const std::optional<QRect>& area, bool followPointer)
{
    bool changed = !std::exchange(asked_, true);
    if (xcb_connection_has_error(connection_))
        return true;
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == damageEvent_ + XCB_DAMAGE_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
            const QRect drawn(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
            if (notify->damage == windowDamage_ || !area || window_ != 0 || area->intersects(drawn))
                changed = true;
        } else if (type == xfixesEvent_ + XCB_XFIXES_CURSOR_NOTIFY) {
            changed = changed || followPointer;
        }
    }
    if (followPointer) {
        Reply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
        if (pointer) {
            const QPoint at(pointer->root_x, pointer->root_y);
            if (pointer_ && *pointer_ != at) {
                const auto near = [&](QPoint p) {
                    return !area || window_ != 0 || area->adjusted(-kCursorReach, -kCursorReach, kCursorReach, kCursorReach).contains(p);
                };
                changed = changed || near(at) || near(*pointer_);
            }
            pointer_ = at;
        }
    }
    return changed;
}

}  // namespace kestrum::platform::x11
