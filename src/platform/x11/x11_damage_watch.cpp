#include "platform/x11/x11_damage_watch.h"

#include "platform/x11/connection.h"

#include <xcb/damage.h>
#include <xcb/xfixes.h>

#include <utility>
#include <vector>

namespace kestrum::platform::x11 {

namespace {

// Room around the pointer's spot for the largest cursor image drawn in.
constexpr int kCursorReach = 64;

}  // namespace

std::unique_ptr<X11DamageWatch> X11DamageWatch::open(std::optional<xcb_window_t> window)
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    std::unique_ptr<X11DamageWatch> watch(new X11DamageWatch);
    watch->connection_ = c;
    if (xcb_connection_has_error(c))
        return nullptr;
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
    // be acknowledged, so no drawing between two looks can go unseen. A
    // window's own damage covers its contents even while it is covered
    // (its grab reads the composited pixmap, not the screen).
    const xcb_drawable_t watched = window ? *window : watch->root_;
    std::vector<xcb_void_cookie_t> checks;
    checks.push_back(xcb_damage_create_checked(c, xcb_generate_id(c), watched,
                                               XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES));
    if (window) {
        // A moved, resized, hidden or destroyed window draws nothing, yet its
        // frames change (or the recording ends).
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        checks.push_back(xcb_change_window_attributes_checked(c, *window, XCB_CW_EVENT_MASK, &mask));
    }
    checks.push_back(
        xcb_xfixes_select_cursor_input_checked(c, watch->root_, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR));
    bool refused = false;
    for (const xcb_void_cookie_t& check : checks)
        if (Reply<xcb_generic_error_t> error{xcb_request_check(c, check)})
            refused = true;
    if (refused)
        return nullptr;
    return watch;
}

X11DamageWatch::~X11DamageWatch()
{
    if (connection_)
        xcb_disconnect(connection_);
}

X11DamageWatch::Change X11DamageWatch::take(const std::optional<QRect>& area, bool followPointer)
{
    Change change;
    // Drawing of unknown extent (or before the first look): all is read again.
    bool unknown = !std::exchange(asked_, true);
    const auto add = [&change](const QRect& part) {
        change.any = true;
        change.where = change.where ? change.where->united(part) : part;
    };
    if (xcb_connection_has_error(connection_))
        return {true, std::nullopt};
    // A round trip first: the server sends the events of all drawing it did
    // before it answers, where a busy server would otherwise hold them back
    // (and a frame that was drawn would be missed until the next look).
    Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    if (!pointer)
        return {true, std::nullopt};
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == damageEvent_ + XCB_DAMAGE_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
            const QRect drawn(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
            if (!area) {
                change.any = true;
                unknown = true;
            } else if (area->intersects(drawn)) {
                add(drawn & *area);
            }
        } else if (type == xfixesEvent_ + XCB_XFIXES_CURSOR_NOTIFY) {
            if (followPointer) {
                change.any = true;
                if (pointer_)
                    add(cursorSpot(*pointer_));
                else
                    unknown = true;
            }
        } else {
            // The window's structure changed, or the server said something
            // unexpected.
            change.any = true;
            unknown = true;
        }
    }
    if (followPointer)
        addPointerMove(area, QPoint(pointer->root_x, pointer->root_y), change);
    if (unknown) {
        change.any = true;
        change.where.reset();
    }
    return change;
}

void X11DamageWatch::addPointerMove(const std::optional<QRect>& area, QPoint at, Change& change)
{
    const std::optional<QPoint> before = std::exchange(pointer_, at);
    if (!before || *before == at)
        return;
    const auto near = [&](QPoint p) { return !area || cursorSpot(p).intersects(*area); };
    if (!near(at) && !near(*before))
        return;
    change.any = true;
    const QRect spots = cursorSpot(at).united(cursorSpot(*before));
    change.where = change.where ? change.where->united(spots) : spots;
}

QRect X11DamageWatch::cursorSpot(QPoint p)
{
    return QRect(p - QPoint(kCursorReach, kCursorReach), QSize(2 * kCursorReach, 2 * kCursorReach));
}

}  // namespace kestrum::platform::x11
