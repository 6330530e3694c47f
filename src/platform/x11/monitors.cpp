/*
 * Turns the X server's RandR monitor list into Monitor values, and describes the whole root window
 * as one monitor when RandR monitors are not supported or the list is empty. A first pass copies
 * ids and geometry and sends the name requests; a second collects the names in the same order.
 */
#include "platform/x11/monitors.h"

#include <xcb/randr.h>

namespace kestrum::platform::x11 {

Result<std::vector<Monitor>> queryMonitors(const Connection& connection)
{
    xcb_connection_t* c = connection.get();
    std::vector<Monitor> monitors;
    if (connection.hasRandrMonitors()) {
        Reply<xcb_randr_get_monitors_reply_t> reply(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection.root(), 1), nullptr));
        if (!reply)
            return connection.broken() ? connection.brokenError()
                                       : Error{QStringLiteral("The X server did not list its monitors")};
        std::vector<xcb_get_atom_name_cookie_t> names;
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            const xcb_randr_monitor_info_t* m = it.data;
            monitors.push_back({m->name, {}, QRect(m->x, m->y, m->width, m->height), m->primary != 0});
            // Sending each request now and reading the replies in the next loop costs about one
            // round trip in total instead of one per monitor. names[i] belongs to monitors[i].
            names.push_back(xcb_get_atom_name(c, m->name));
        }
        for (size_t i = 0; i < monitors.size(); ++i) {
            Reply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, names[i], nullptr));
            // A failed lookup leaves the name empty and keeps the monitor.
            if (name)
                monitors[i].name = QString::fromUtf8(xcb_get_atom_name_name(name.get()),
                                                     xcb_get_atom_name_name_length(name.get()));
        }
    }
    if (monitors.empty()) {
        const xcb_screen_t& s = connection.screen();
        monitors.push_back({s.root, QStringLiteral("Screen"), QRect(0, 0, s.width_in_pixels, s.height_in_pixels), true});
    }
    return monitors;
}

}  // namespace kestrum::platform::x11
