/*
 * Opens the X connection and finds out once what the server can do. Connection::open() picks the
 * screen, checks the pixel layout, interns the atoms and queries each extension, storing the
 * answers as flags and format ids. A missing extension only leaves its flag unset; a failed
 * connection or missing screen returns an error. ConnectionHolder hands out one shared connection
 * under a mutex and opens a new one when the old has broken.
 */
#include "platform/x11/connection.h"

#include <QLoggingCategory>

#include <cstring>

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

namespace kestrum::platform::x11 {

namespace {

// Must stay in the order of the Atom enum, because atoms_ is filled by index. The assertion below
// compares only the counts, so two swapped names would compile and give wrong atoms.
constexpr const char* kAtomNames[] = {
    "_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_WM_NAME", "_NET_WM_PID",
    "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND", "_NET_WM_WINDOW_TYPE_NORMAL",
    "UTF8_STRING", "WM_STATE",
};
static_assert(std::size(kAtomNames) == static_cast<size_t>(Atom::Count));

Q_LOGGING_CATEGORY(lcX11, "kestrum.platform.x11")

bool extensionPresent(xcb_connection_t* c, xcb_extension_t* ext)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, ext);
    return data && data->present;
}

}  // namespace

Connection::~Connection()
{
    if (connection_)
        xcb_disconnect(connection_);
}

Error Connection::brokenError() const
{
    return Error{QStringLiteral("The connection to the X server failed (error %1)")
                     .arg(xcb_connection_has_error(connection_))};
}

Result<std::shared_ptr<Connection>> Connection::open()
{
    std::shared_ptr<Connection> self(new Connection);
    int screenNumber = 0;
    // xcb_connect never returns null; failure shows only in xcb_connection_has_error, and even a
    // failed connection must be disconnected. Since self already owns it, every early return does
    // that through the destructor.
    self->connection_ = xcb_connect(nullptr, &screenNumber);
    xcb_connection_t* c = self->connection_;
    if (xcb_connection_has_error(c))
        return Error{QStringLiteral("Cannot connect to the X server")};

    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The number comes from the display name: ":0.1" gives 1, so the iterator advances once. If
    // the server has fewer screens, rem reaches 0 and the check below reports it.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return Error{QStringLiteral("The X server has no screen %1").arg(screenNumber)};
    self->screen_ = it.data;

    // Pixel layout of the root visual: 32 bits per pixel, blue in the low byte.
    const xcb_setup_t* setup = xcb_get_setup(c);
    bool pixmap32 = false;
    // Depth and storage size differ: a root of depth 24 may be stored in 24 or 32 bits per pixel,
    // and only the latter qualifies.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == self->screen_->root_depth)
            pixmap32 = f.data->bits_per_pixel == 32;
    }
    bool visualBgr = false;
    for (auto d = xcb_screen_allowed_depths_iterator(self->screen_); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == self->screen_->root_visual)
                visualBgr = v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
        }
    }
    // The masks describe a pixel value, not its bytes. Only with the least significant byte first
    // does 0xRRGGBB lie in memory as blue, green, red, unused.
    self->bgrx_ = pixmap32 && visualBgr && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;

    // Ask for everything at once, then collect.
    std::array<xcb_intern_atom_cookie_t, static_cast<size_t>(Atom::Count)> cookies;
    // Sending all requests before reading any reply costs about one round trip instead of one per
    // atom. The 0 asks the server to create missing atoms, so XCB_ATOM_NONE below means the
    // request failed.
    for (size_t i = 0; i < cookies.size(); ++i)
        cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(kAtomNames[i])), kAtomNames[i]);
    // Without the prefetch, each extensionPresent() call below would wait for its own round trip.
    xcb_prefetch_extension_data(c, &xcb_shm_id);
    xcb_prefetch_extension_data(c, &xcb_composite_id);
    xcb_prefetch_extension_data(c, &xcb_xfixes_id);
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    xcb_prefetch_extension_data(c, &xcb_render_id);
    for (size_t i = 0; i < cookies.size(); ++i) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        self->atoms_[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    if (extensionPresent(c, &xcb_shm_id)) {
        Reply<xcb_shm_query_version_reply_t> v(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
        self->shm_ = v != nullptr;
        // Shared pixmaps count only in Z format; shm_ can therefore be true while shmPixmaps_ is
        // false.
        self->shmPixmaps_ = v && v->shared_pixmaps && v->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
    }
    if (extensionPresent(c, &xcb_xfixes_id)) {
        // XFIXES expects the client to announce its version before other requests, so this call is
        // needed beyond its answer.
        Reply<xcb_xfixes_query_version_reply_t> v(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        self->xfixes_ = v && v->major_version >= 1;
    }
    if (extensionPresent(c, &xcb_randr_id)) {
        Reply<xcb_randr_query_version_reply_t> v(
            xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        // The monitor requests arrived in RandR 1.5: 1.4 fails this test, 1.5 and 2.0 pass.
        self->randrMonitors_ = v && (v->major_version > 1 || v->minor_version >= 5);
    }
    if (extensionPresent(c, &xcb_render_id)) {
        Reply<xcb_render_query_version_reply_t> v(
            xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
        // Without a version reply the formats request is not sent, and both format ids keep their
        // initial values.
        Reply<xcb_render_query_pict_formats_reply_t> formats(
            v ? xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr) : nullptr);
        if (formats) {
            for (auto it = xcb_render_query_pict_formats_formats_iterator(formats.get()); it.rem;
                 xcb_render_pictforminfo_next(&it)) {
                const xcb_render_pictforminfo_t& f = *it.data;
                const xcb_render_directformat_t& d = f.direct;
                // Shifts and masks describe the same layout as the root check above: red at bit
                // 16, green at 8, blue at 0. Alpha then tells the two formats apart: 8 bits at 24
                // in depth 32, or none in depth 24.
                const bool rgb = f.type == XCB_RENDER_PICT_TYPE_DIRECT && d.red_shift == 16 && d.red_mask == 0xff
                                 && d.green_shift == 8 && d.green_mask == 0xff && d.blue_shift == 0
                                 && d.blue_mask == 0xff;
                if (rgb && f.depth == 32 && d.alpha_shift == 24 && d.alpha_mask == 0xff)
                    self->argbFormat_ = f.id;
                else if (rgb && f.depth == 24 && d.alpha_mask == 0)
                    self->xrgbFormat_ = f.id;
            }
            // A nonzero argbFormat_ thus implies a nonzero xrgbFormat_, so testing the former
            // covers both. The reverse does not hold.
            if (!self->xrgbFormat_)
                self->argbFormat_ = 0;
        }
    }
    if (extensionPresent(c, &xcb_composite_id)) {
        Reply<xcb_composite_query_version_reply_t> v(
            xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        // Version 0.2 is the first that can name a window's pixmap, without which redirection
        // would be of no use for reading windows.
        if (v && (v->major_version > 0 || v->minor_version >= 2)) {
            // Automatic redirection keeps every top-level window's pixels in its
            // own pixmap while the server still paints the screen as usual; a
            // compositing manager's manual redirection coexists with it.
            xcb_void_cookie_t cookie =
                xcb_composite_redirect_subwindows_checked(c, self->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
            // xcb_request_check waits for the server's verdict; null means the request succeeded.
            Reply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
            self->composite_ = !error;
            if (error)
                qCWarning(lcX11, "Window redirection refused (error %d); covered windows capture as shown",
                          error->error_code);
        }
    }
    // Replies are null on a broken connection too, which above looks just like absent extensions.
    // This last check keeps such a half-filled object from being returned as working.
    if (xcb_connection_has_error(c))
        return self->brokenError();
    return self;
}

// The lock is held while opening, so threads that arrive together wait and share one new
// connection instead of opening several.
Result<std::shared_ptr<Connection>> ConnectionHolder::get()
{
    std::lock_guard lock(mutex_);
    if (connection_ && !connection_->broken()) {
        // Nothing here selects events; what arrives are errors of requests
        // sent without a reply. Drop them so they do not pile up.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->get()))
            std::free(event);
        return connection_;
    }
    auto opened = Connection::open();
    if (!opened)
        return opened.error();
    // Callers still holding the broken connection keep it alive until they let go. If opening
    // failed, the old pointer stays and the next call tries again.
    connection_ = opened.value();
    return connection_;
}

}  // namespace kestrum::platform::x11
