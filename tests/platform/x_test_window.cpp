/*
 * Gives the tests X windows with known pixels, plus screen and pointer helpers that talk to the
 * server without going through the platform under test. The constructor creates the window and
 * sets its properties while it is still unmapped, so a window manager finds them in place when
 * show() maps it. Requests are only queued by xcb, so methods end with a flush or a round trip.
 * What a window manager does afterwards happens in its own time, which is why show(), moveTo() and
 * warpPointer() poll the server with waitUntil. The server-side window and pixmap go in destroy(),
 * which may run early; the connection lasts until the destructor.
 */
#include "platform/x_test_window.h"

#include "support/qt_wait.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <xcb/xcb_icccm.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kestrum::test {

namespace {

// xcb allocates replies with malloc, so they must be released with free, not delete. A null reply
// means the request failed or the connection broke, and callers test for that before reading.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Creates the atom when it does not exist yet, because only_if_exists is 0. Each call waits for a
// reply from the server.
xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Asks for a single 32-bit unit, since only the type matters: the server answers with type None
// when the property is absent. A failed request, such as one on a destroyed window, counts as
// absent.
bool hasProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property)
{
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
    return r && r->type != XCB_NONE;
}

// Drops the alpha byte, leaving 0xRRGGBB: QColor(0x33, 0x66, 0x99) gives 0x336699.
uint32_t pixelOf(QColor color)
{
    return color.rgb() & 0xffffffu;
}

}  // namespace

XTestWindow::XTestWindow(const Options& options)
{
    connection_ = xcb_connect(nullptr, nullptr);
    xcb_connection_t* c = connection_;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window_ = xcb_generate_id(c);

    uint32_t mask = XCB_CW_EVENT_MASK;
    std::vector<uint32_t> values;
    if (!options.pattern.isNull()) {
        // A background pixmap must have the same depth as its window, so it is made with the
        // root's depth, which the window copies from its parent.
        background_ = xcb_generate_id(c);
        // RGB32 has four bytes per pixel and no row padding, so rows can be joined directly into
        // one request.
        const QImage image = options.pattern.convertToFormat(QImage::Format_RGB32);
        xcb_create_pixmap(c, screen->root_depth, background_, screen->root, static_cast<uint16_t>(image.width()),
                          static_cast<uint16_t>(image.height()));
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, background_, 0, nullptr);
        // Row bands small enough for any request size limit.
        const int rowsPerRequest = std::max(1, 200000 / (image.width() * 4));
        // A 400 pixel wide image has 1600 bytes per row, so 125 rows go into a request and 300
        // rows are sent as 125, 125 and 50. The lower limit of one row keeps the loop moving for
        // very wide images.
        for (int y = 0; y < image.height(); y += rowsPerRequest) {
            const int rows = std::min(rowsPerRequest, image.height() - y);
            QByteArray band;
            for (int r = 0; r < rows; ++r)
                band.append(reinterpret_cast<const char*>(image.constScanLine(y + r)), image.width() * 4);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, background_, gc, static_cast<uint16_t>(image.width()),
                          static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, screen->root_depth,
                          static_cast<uint32_t>(band.size()), reinterpret_cast<const uint8_t*>(band.constData()));
        }
        xcb_free_gc(c, gc);
        mask |= XCB_CW_BACK_PIXMAP;
        values.push_back(background_);
    } else {
        mask |= XCB_CW_BACK_PIXEL;
        values.push_back(pixelOf(options.color));
    }
    values.push_back(XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    // Value order follows the mask bits: BACK_PIXMAP/BACK_PIXEL before EVENT_MASK.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<int16_t>(options.geometry.x()),
                      static_cast<int16_t>(options.geometry.y()), static_cast<uint16_t>(options.geometry.width()),
                      static_cast<uint16_t>(options.geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, mask, values.data());

    // An empty title leaves both name properties unset, which is how a test gets a window without
    // a title.
    if (!options.title.isEmpty()) {
        const QByteArray utf8 = options.title.toUtf8();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, intern(c, "_NET_WM_NAME"), intern(c, "UTF8_STRING"), 8,
                            static_cast<uint32_t>(utf8.size()), utf8.constData());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(utf8.size()), utf8.constData());
    }
    if (!options.instance.isEmpty() || !options.className.isEmpty()) {
        // WM_CLASS holds two strings, each ended by a zero byte: "kprobe" and "KProbe" take 14
        // bytes. The size is passed explicitly because the value contains zeros.
        const QByteArray wmClass = options.instance + '\0' + options.className + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(wmClass.size()), wmClass.constData());
    }
    // Ask the window manager to keep the size and place the window as asked.
    xcb_size_hints_t hints{};
    // The 1 marks position and size as chosen by the user, which window managers tend to respect
    // more than a program's wish. Equal minimum and maximum sizes then make the window fixed in
    // size.
    xcb_icccm_size_hints_set_position(&hints, 1, options.geometry.x(), options.geometry.y());
    xcb_icccm_size_hints_set_size(&hints, 1, options.geometry.width(), options.geometry.height());
    xcb_icccm_size_hints_set_min_size(&hints, options.geometry.width(), options.geometry.height());
    xcb_icccm_size_hints_set_max_size(&hints, options.geometry.width(), options.geometry.height());
    xcb_icccm_set_wm_normal_hints(c, window_, &hints);
    xcb_flush(c);
}

XTestWindow::~XTestWindow()
{
    destroy();
    xcb_disconnect(connection_);
}

// Can be called more than once, as the ids are cleared after use; from then on id() returns 0.
void XTestWindow::destroy()
{
    if (window_) {
        xcb_destroy_window(connection_, window_);
        window_ = 0;
    }
    if (background_) {
        xcb_free_pixmap(connection_, background_);
        background_ = 0;
    }
    // The server handles a connection's requests in order, so once this reply arrives the
    // destruction above has been carried out. The focus itself is of no interest.
    Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool XTestWindow::show()
{
    xcb_connection_t* c = connection_;
    xcb_map_window(c, window_);
    xcb_flush(c);
    const bool managed = windowManagerRunning();
    const xcb_atom_t wmState = intern(c, "WM_STATE");
    // Viewable means that the window and its ancestors are mapped, including a manager's frame.
    // WM_STATE is set by the manager once it has taken the window over, so it is required only
    // when one runs.
    const bool viewable = waitUntil([&] {
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window_), nullptr));
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE && (!managed || hasProperty(c, window_, wmState));
    });
    if (viewable && managed) {
        // The manager focuses a new window a moment later and repaints its
        // frame; wait for that so the screen holds still.
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_atom_t active = intern(c, "_NET_ACTIVE_WINDOW");
        // The result is ignored on purpose: a manager may decline to focus the window, and after
        // two seconds show() still reports success.
        waitUntil([&] {
            Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
                c, xcb_get_property(c, 0, screen->root, active, XCB_ATOM_WINDOW, 0, 1), nullptr));
            // The length check comes first, so the value is read only when it holds one complete
            // 32-bit window id.
            return r && xcb_get_property_value_length(r.get()) == 4
                   && *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get())) == window_;
        }, 2000);
    }
    return viewable;
}

void XTestWindow::raise()
{
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // Waits until the server has processed the request. Under a window manager the request is
    // redirected to it, so the restacking itself may come slightly later.
    Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool XTestWindow::moveTo(QPoint root)
{
    xcb_connection_t* c = connection_;
    if (windowManagerRunning()) {
        // Asked of the manager, with static gravity: the coordinates are the
        // client window's own, whatever frame the manager draws around it.
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window_;
        event.type = intern(c, "_NET_MOVERESIZE_WINDOW");
        // Bits 8 and 9 say that x and y are given, and the 2 from bit 12 upwards names a pager as
        // the source. With static gravity (10) the word is 0x230a. Width and height are not
        // flagged, so their zero fields are ignored.
        constexpr uint32_t kMoveX = 1u << 8, kMoveY = 1u << 9, kFromPager = 2u << 12;
        event.data.data32[0] = XCB_GRAVITY_STATIC | kMoveX | kMoveY | kFromPager;
        event.data.data32[1] = uint32_t(root.x());
        event.data.data32[2] = uint32_t(root.y());
        // The message goes to the root with both substructure masks, as EWMH asks, because that is
        // where the manager listens.
        xcb_send_event(c, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        // Without a manager the window is still a direct child of the root, so its configured
        // position is its root position.
        const uint32_t values[] = {uint32_t(root.x()), uint32_t(root.y())};
        xcb_configure_window(c, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    }
    xcb_flush(c);
    // The move is judged by where the window ends up, so a manager that refuses or adjusts the
    // position leads to a timeout and false.
    return waitUntil([&] { return rootGeometry().topLeft() == root; });
}

QRect XTestWindow::rootGeometry() const
{
    xcb_connection_t* c = connection_;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The x and y of this reply are relative to the parent, which may be a manager's frame, so
    // only the size is used. The position comes from translating the window's own (0, 0) to the
    // root.
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window_), nullptr));
    Reply<xcb_translate_coordinates_reply_t> t(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window_, screen->root, 0, 0), nullptr));
    if (!g || !t)
        return {};
    return QRect(t->dst_x, t->dst_y, g->width, g->height);
}

bool XTestWindow::windowManagerRunning()
{
    // Opens a short-lived connection because the method is static and has no window to borrow one
    // from.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const bool running = hasProperty(c, screen->root, intern(c, "_NET_SUPPORTING_WM_CHECK"));
    xcb_disconnect(c);
    return running;
}

// The same size and seed give the same pixels. The numbers are drawn row by row, so changing the
// width changes the picture beyond the first row.
QImage XTestWindow::noise(QSize size, uint32_t seed)
{
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

bool warpPointer(QPoint root)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // With no source window the warp is unconditional, and with the root as destination the
    // coordinates are absolute.
    xcb_warp_pointer(c, XCB_NONE, screen->root, 0, 0, 0, 0, static_cast<int16_t>(root.x()),
                     static_cast<int16_t>(root.y()));
    xcb_flush(c);
    const bool there = waitUntil([&] {
        Reply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr));
        return p && p->root_x == root.x() && p->root_y == root.y();
    });
    xcb_disconnect(c);
    return there;
}

QImage importRoot(const QRect& rect)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("root.png"));
    // A rectangle of 240x160 at (2720, 1610) is passed as "240x160+2720+1610". The +repage option
    // drops the offset that cropping would otherwise leave in the image.
    QProcess import;
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                  QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y()),
                  QStringLiteral("+repage"), file});
    // A tool that is not installed also ends here, since waiting for a process that failed to
    // start returns false.
    if (!import.waitForFinished(30000) || import.exitStatus() != QProcess::NormalExit || import.exitCode() != 0)
        return {};
    // The pixels are loaded into memory before the temporary directory and its file are removed on
    // return.
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

}  // namespace kestrum::test

namespace kestrum::test {

std::string pixelDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ: %1x%2 and %3x%4")
            .arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height()).toStdString();
    // Both images are brought to one format, so differences in storage do not count as differences
    // in pixels.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    QString first;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            if ((x.pixel(col, row) & 0xffffff) == (y.pixel(col, row) & 0xffffff))
                continue;
            // The scan runs row by row from the top, so the position kept is the topmost
            // difference, and the leftmost one in that row. Later differences only raise the
            // count.
            if (count++ == 0)
                first = QStringLiteral("first at (%1, %2): %3 vs %4")
                            .arg(col).arg(row)
                            .arg(x.pixel(col, row) & 0xffffff, 6, 16, QLatin1Char('0'))
                            .arg(y.pixel(col, row) & 0xffffff, 6, 16, QLatin1Char('0'));
        }
    }
    if (count == 0)
        return {};
    return QStringLiteral("%1 pixels differ, %2").arg(count).arg(first).toStdString();
}

}  // namespace kestrum::test
