/*
 * Reads pixels straight from the X server over XCB and puts up a window whose background is a
 * known picture. A grab opens a connection just for itself, fetches the rectangle and hands back a
 * detached image, or a null one on failure. The pattern window keeps one connection from
 * constructor to destructor, since its pixmap and window belong to that client. Waiting for the
 * window joins the two: its current area is grabbed from the root and compared with the picture
 * kept in the state.
 */
#include "support/rig/x11_grab.h"

#include "support/qt_wait.h"
#include "support/rig/x11_rig.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace kestrum::test::rig {

namespace {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

struct XcbConnection {
    // A null name means the display in DISPLAY. xcb_connect answers an object even when it fails,
    // so users test xcb_connection_has_error before they touch the setup, and the destructor
    // disconnects in either case.
    XcbConnection() : c(xcb_connect(nullptr, nullptr)) {}
    ~XcbConnection() { xcb_disconnect(c); }
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;
    xcb_screen_t* screen() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data; }
    xcb_connection_t* c;
};

// The image as 32-bit BGRX rows, as a depth-24 ZPixmap holds them.
QImage grabOn(xcb_connection_t* c, xcb_window_t root, const QRect& r)
{
    // The X server refuses a rectangle that is not wholly on the screen; as no error pointer is
    // passed, that shows here only as a null reply.
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                      uint16_t(r.height()), ~0u),
        nullptr));
    if (!reply || reply->depth != 24)
        return {};
    const int length = xcb_get_image_data_length(reply.get());
    if (length < r.width() * r.height() * 4)
        return {};
    // The view borrows the reply's memory, which is freed on return, so a deep copy has to leave
    // the function.
    const QImage view(xcb_get_image_data(reply.get()), r.width(), r.height(), r.width() * 4, QImage::Format_RGB32);
    return view.copy();
}

}  // namespace

QImage grabRootXcb(const QRect& native)
{
    XcbConnection connection;
    if (xcb_connection_has_error(connection.c))
        return {};
    return grabOn(connection.c, connection.screen()->root, native);
}

struct XcbPatternWindow::State {
    XcbConnection connection;
    xcb_window_t window = 0;
    xcb_pixmap_t pixmap = 0;
    QImage image;
};

XcbPatternWindow::XcbPatternWindow(const QString& title, const QImage& image, QPoint nativePosition)
    : state_(std::make_unique<State>())
{
    xcb_connection_t* c = state_->connection.c;
    if (xcb_connection_has_error(c))
        return;
    const xcb_screen_t* screen = state_->connection.screen();
    state_->image = image.convertToFormat(QImage::Format_RGB32);
    const QImage& picture = state_->image;
    state_->pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 24, state_->pixmap, screen->root, uint16_t(picture.width()), uint16_t(picture.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, state_->pixmap, 0, nullptr);
    // Row by row: a request has a size limit.
    for (int y = 0; y < picture.height(); ++y) {
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, state_->pixmap, gc, uint16_t(picture.width()), 1, 0, int16_t(y), 0,
                      24, uint32_t(picture.width() * 4), picture.constScanLine(y));
    }
    xcb_free_gc(c, gc);
    state_->window = xcb_generate_id(c);
    const uint32_t values[] = {state_->pixmap};
    // A background pixmap must have the window's depth, which is copied from the root here: the
    // 24-bit pixmap needs a root of depth 24.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, state_->window, screen->root, int16_t(nativePosition.x()),
                      int16_t(nativePosition.y()), uint16_t(picture.width()), uint16_t(picture.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXMAP, values);
    const QByteArray name = title.toUtf8();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, state_->window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(name.size()), name.constData());
    // The window manager is asked to keep the position given.
    uint32_t hints[18] = {};
    hints[0] = 1 | 4;  // USPosition | PPosition
    hints[1] = uint32_t(nativePosition.x());
    hints[2] = uint32_t(nativePosition.y());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, state_->window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, 18, hints);
    xcb_map_window(c, state_->window);
    // XCB only queues requests; without the flush the window might not appear while the test waits
    // for it.
    xcb_flush(c);
}

XcbPatternWindow::~XcbPatternWindow()
{
    xcb_connection_t* c = state_->connection.c;
    if (state_->window)
        xcb_destroy_window(c, state_->window);
    if (state_->pixmap)
        xcb_free_pixmap(c, state_->pixmap);
    xcb_flush(c);
}

uint32_t XcbPatternWindow::windowId() const { return state_->window; }

QRect XcbPatternWindow::waitShown()
{
    QRect shown;
    waitUntil(
        [&] {
            // The window has its place only once it is managed, and differingPixels expects equal
            // sizes, so both are checked before the grab. The geometry is read anew on each try
            // because the window may still move.
            if (!isManaged(state_->window))
                return false;
            const QRect place = windowGeometry(state_->window);
            if (place.size() != state_->image.size())
                return false;
            const QImage screen = grabRootXcb(place);
            if (differingPixels(screen, state_->image) != 0)
                return false;
            shown = place;
            return true;
        },
        kTimeoutMs);
    return shown;
}

}  // namespace kestrum::test::rig
