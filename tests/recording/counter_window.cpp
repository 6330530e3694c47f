/*
 * Paints elapsed time into an X window as coloured blocks and reads it back from pictures of that
 * window. The constructor creates the window and fixes the moment the counter runs from; show()
 * maps it, starts the painter thread and waits for a first picture; destroy() ends that thread
 * before the window goes. paintLoop() and the two static readers compute block positions from the
 * same constants, so the layout has to change on both sides together.
 */
#include "recording/counter_window.h"

#include "support/qt_wait.h"

#include <QImage>

#include <xcb/xcb_icccm.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace kestrum::test {

namespace {

xcb_gcontext_t makeGc(xcb_connection_t* c, xcb_window_t w, uint32_t pixel)
{
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, w, XCB_GC_FOREGROUND, &pixel);
    return gc;
}

// Asks for zero bytes of the property, since the reply's type is None when it does not exist. A
// failed reply counts as absent. xcb allocates replies with malloc, hence std::free.
bool hasProperty(xcb_connection_t* c, xcb_window_t window, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    if (!atom)
        return false;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_ANY, 0, 0), nullptr),
        &std::free);
    return property && property->type != XCB_ATOM_NONE;
}

}  // namespace

// The counter runs from here, not from show(): a window first painted 1.25 s later starts at 12.
// The marker block ends at x = 16 + 13 * 24 = 328 and y = 40, so a smaller geometry cuts blocks
// off.
CounterWindow::CounterWindow(QRect geometry) : start_(Clock::now())
{
    connection_ = xcb_connect(nullptr, nullptr);
    xcb_connection_t* c = connection_;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window_ = xcb_generate_id(c);
    const uint32_t values[] = {0x808080u};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, int16_t(geometry.x()), int16_t(geometry.y()),
                      uint16_t(geometry.width()), uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, values);
    const QByteArray wmClass = QByteArray("counter") + '\0' + "CounterWindow" + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(wmClass.size()), wmClass.constData());
    xcb_size_hints_t hints{};
    xcb_icccm_size_hints_set_position(&hints, 1, geometry.x(), geometry.y());
    xcb_icccm_size_hints_set_size(&hints, 1, geometry.width(), geometry.height());
    xcb_icccm_set_wm_normal_hints(c, window_, &hints);
    black_ = makeGc(c, window_, 0x000000u);
    white_ = makeGc(c, window_, 0xffffffu);
    red_ = makeGc(c, window_, 0xff0000u);
    grey_ = makeGc(c, window_, 0x808080u);
    xcb_flush(c);
}

CounterWindow::~CounterWindow()
{
    destroy();
    xcb_disconnect(connection_);
}

bool CounterWindow::show()
{
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
    // Drawing into a window that is not viewable is lost, so the painter starts only after this.
    // The joinable() test keeps a second show() from assigning over a running thread, which would
    // terminate the program.
    const bool viewable = waitUntil([&] {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window_), nullptr),
            &std::free);
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    });
    if (viewable && !painter_.joinable())
        painter_ = std::thread([this] { paintLoop(); });
    // Placed by the window manager, and with its first counter painted,
    // before anything is recorded.
    return viewable && waitUntil([&] { return (!windowManagerRuns() || framed()) && painted_.load(); }, 30000);
}

bool CounterWindow::windowManagerRuns() const
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    return hasProperty(connection_, screen->root, "_NET_SUPPORTING_WM_CHECK");
}

bool CounterWindow::framed() const { return hasProperty(connection_, window_, "_NET_FRAME_EXTENTS"); }

QRect CounterWindow::rootGeometry() const
{
    xcb_connection_t* c = connection_;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // Once framed, the window's own x and y count from its frame, so only the size is taken from
    // here; the position comes from translating its (0, 0) to the root.
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window_), nullptr), &std::free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> p(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window_, screen->root, 0, 0), nullptr),
        &std::free);
    if (!g || !p)
        return {};
    return QRect(p->dst_x, p->dst_y, g->width, g->height);
}

void CounterWindow::destroy()
{
    stop_ = true;
    if (painter_.joinable())
        painter_.join();
    if (window_) {
        xcb_destroy_window(connection_, window_);
        window_ = 0;
        // A round trip: the reply comes only after the server has handled the destroy, so the
        // window is gone on return.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
}

CounterWindow::Clock::time_point CounterWindow::markerShownAt() const
{
    // Zero stands for not shown yet. If the wait runs out, the result is the clock's epoch.
    waitUntil([&] { return markerShownAt_.load() != 0; }, 10000);
    return Clock::time_point(Clock::duration(markerShownAt_.load()));
}

void CounterWindow::paintLoop()
{
    int shown = -1;
    bool markerShown = false;
    while (!stop_) {
        const auto now = Clock::now();
        // Whole ticks, rounded down: 1234 ms give 12. Twelve blocks hold 0 to 4095, so the picture
        // wraps after 409.6 s.
        const int counter = int(std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count()
                                * kTicksPerSecond / 1000);
        const bool marker = now.time_since_epoch().count() >= markerAt_.load();
        if (counter != shown || marker != markerShown) {
            for (int bit = 0; bit < kBits; ++bit) {
                const xcb_rectangle_t r{int16_t(kMargin + bit * kBlock), int16_t(kMargin), uint16_t(kBlock),
                                        uint16_t(kBlock)};
                xcb_poly_fill_rectangle(connection_, window_, (counter >> bit) & 1 ? white_ : black_, 1, &r);
            }
            const xcb_rectangle_t m{int16_t(kMargin + kBits * kBlock), int16_t(kMargin), uint16_t(kBlock),
                                    uint16_t(kBlock)};
            xcb_poly_fill_rectangle(connection_, window_, marker ? red_ : grey_, 1, &m);
            // Waits until the server has drawn the blocks, so the marker time and painted_ are set
            // after the fact.
            std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
            if (marker && !markerShown)
                markerShownAt_ = Clock::now().time_since_epoch().count();
            shown = counter;
            markerShown = marker;
            painted_ = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Samples each block's centre, away from edges that video compression blurs: block 3 is read at
// (100, 28). Blocks 0 and 3 white give 1 + 8 = 9. The window's background, grey 128, falls between
// the limits, so an unpainted window gives -1 and not 0.
int CounterWindow::readCounter(const QImage& image, QPoint origin)
{
    int counter = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const QPoint centre = origin + QPoint(kMargin + bit * kBlock + kBlock / 2, kMargin + kBlock / 2);
        if (!image.rect().contains(centre))
            return -1;
        const int grey = qGray(image.pixel(centre));
        if (grey > 200)
            counter |= 1 << bit;
        else if (grey > 55)
            return -1;
    }
    return counter;
}

bool CounterWindow::readMarker(const QImage& image, QPoint origin)
{
    // The centre is (316, 28). Grey fails the red limit and white the green one; a point outside
    // the picture also reads as no marker.
    const QPoint centre = origin + QPoint(kMargin + kBits * kBlock + kBlock / 2, kMargin + kBlock / 2);
    if (!image.rect().contains(centre))
        return false;
    const QColor c = image.pixelColor(centre);
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

}  // namespace kestrum::test
