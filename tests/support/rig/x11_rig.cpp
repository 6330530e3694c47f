/*
 * Drives and inspects the X server from the test's side. Input, screen grabs and most window
 * queries go through command-line tools started by run(), while closing a window, focus, keyboard
 * grab, stacking and root size use short-lived xcb connections. Clicks, presses and drags build on
 * moveTo(), which comes back once the pointer has arrived or the wait has timed out. Screen
 * positions are root-window pixels, but an area is relative to its screen. PatternWindow shows a
 * known image from another process, and the area functions locate the toolbar with the host's own
 * layout code.
 */
#include "support/rig/x11_rig.h"

#include "support/qt_wait.h"

#include <QDir>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

namespace kestrum::test::rig {

// Blocks without running the event loop, so this process's windows handle no events meanwhile. A
// program that cannot be started or that crashes gives -1, and output is left untouched in the
// first case.
int run(const QString& program, const QStringList& arguments, QByteArray* output)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(5000))
        return -1;
    // A program that reads its standard input sees the end of it at once instead of waiting.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

namespace {
QStringList xy(QPoint p)
{
    return {QString::number(p.x()), QString::number(p.y())};
}

// xcb allocates its replies with malloc, so they must go back through free() and not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// A connection of the test's own to the X server, for questions Qt does not answer.
class Connection {
public:
    // xcb_connect() never returns null; a failed connection is an object in an error state, which
    // must still be disconnected. Callers test ok() before they use root().
    Connection() : c_(xcb_connect(nullptr, nullptr)) {}
    ~Connection() { xcb_disconnect(c_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool ok() const { return !xcb_connection_has_error(c_); }
    xcb_connection_t* get() const { return c_; }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

private:
    xcb_connection_t* c_;
};

QSize rootSize()
{
    // The setup data is fixed when a connection opens, so a new one is needed to see a root window
    // resized since.
    const Connection c;
    if (!c.ok())
        return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
    return {screen->width_in_pixels, screen->height_in_pixels};
}
}  // namespace

QPoint pointer()
{
    QByteArray out;
    // With --shell the tool prints lines such as "X=12" and "Y=34". Without output the point stays
    // (0, 0).
    run("xdotool", {"getmouselocation", "--shell"}, &out);
    QPoint p;
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("X="))
            p.setX(line.mid(2).toInt());
        else if (line.startsWith("Y="))
            p.setY(line.mid(2).toInt());
    }
    return p;
}

void moveTo(QPoint native)
{
    // "mousemove --sync" waits forever when the pointer is already there.
    run("xdotool", QStringList{"mousemove"} + xy(native));
    // The server keeps the pointer on the screen.
    const QPoint reachable(std::clamp(native.x(), 0, rootSize().width() - 1),
                           std::clamp(native.y(), 0, rootSize().height() - 1));
    // Waiting for the unclamped point would run into the timeout: on a root 1920 wide, x = 1920
    // ends at 1919. A timeout here warns and lets the caller go on.
    if (!waitUntil([&] { return pointer() == reachable; }, kTimeoutMs))
        qWarning("rig: the pointer is at (%d, %d) instead of (%d, %d)", pointer().x(), pointer().y(), reachable.x(),
                 reachable.y());
}

// Sends the WM_DELETE_WINDOW message, so the program is asked and may decline or show a question
// first; the window is not destroyed from here.
void closeWindow(uint32_t windowId)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    const auto atom = [c](const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the receiver read the data as 32-bit values, matching data32 below.
    event.format = 32;
    event.window = windowId;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Checked, so the server has handled it before the connection goes.
    free(xcb_request_check(c, xcb_send_event_checked(c, 0, windowId, XCB_EVENT_MASK_NO_EVENT,
                                                     reinterpret_cast<const char*>(&event))));
    xcb_disconnect(c);
}

void click(QPoint native)
{
    moveTo(native);
    run("xdotool", {"click", "1"});
}

void press(QPoint native)
{
    moveTo(native);
    run("xdotool", {"mousedown", "1"});
}

void release()
{
    run("xdotool", {"mouseup", "1"});
}

void drag(QPoint from, QPoint to, int steps)
{
    // The server queues the press, every step and the release in this order
    // for whoever takes them; each step waits until the pointer is there.
    press(from);
    // The product is taken before the division, so the last step lands exactly on the end point.
    // From x = 0 to 100 in 8 steps, the first goes to 12.5, rounded to 13, and the eighth to 100.
    for (int i = 1; i <= steps; ++i)
        moveTo(from + (to - from) * i / steps);
    release();
}

void key(const QString& name)
{
    run("xdotool", {"key", name});
}

QImage grabRoot(const QRect& r)
{
    QByteArray png;
    // The tool's geometry form: a 300 by 200 rectangle at (10, 20) becomes "300x200+10+20".
    const QString geometry = QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    run("import", {"-silent", "-window", "root", "-crop", geometry, "+repage", "png:-"}, &png);
    // One common format lets grabs be compared directly. When the tool delivers nothing, the
    // result is a null image.
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

QImage grabWindow(uint32_t windowId)
{
    QByteArray png;
    run("import", {"-silent", "-window", QString::number(windowId), "png:-"}, &png);
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

QRect windowGeometry(uint32_t windowId)
{
    QByteArray out;
    run("xwininfo", {"-id", QString::number(windowId)}, &out);
    // A label that is not found reads as 0, so a window that is gone has width 0, which
    // MainWindow::waitShown() takes as not ready. The match is case-sensitive, so "Width" does not
    // hit the "Border width" line.
    const auto number = [&](const char* label) {
        const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(QString::fromUtf8(out)).captured(1).toInt();
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")};
}

uint32_t focusedWindow()
{
    const Connection c;
    if (!c.ok())
        return 0;
    const Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
    // Besides a window id this can be 0 for no focus (or no answer) and 1 when the focus follows
    // the pointer.
    return reply ? reply->focus : 0;
}

// X has no request that asks who holds the keyboard, so this tries to grab it. "Already grabbed"
// means another client has it, and Qt's own connection in this process counts as another client
// too.
bool keyboardGrabbed()
{
    const Connection c;
    if (!c.ok())
        return false;
    const Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        c.get(),
        xcb_grab_keyboard(c.get(), 0, c.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (!reply)
        return false;
    // A successful try must be given back at once, or this probe would itself keep the keyboard
    // from others. The checked request waits until the server has done it.
    if (reply->status == XCB_GRAB_STATUS_SUCCESS)
        free(xcb_request_check(c.get(), xcb_ungrab_keyboard_checked(c.get(), XCB_CURRENT_TIME)));
    return reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

// Looks at the root's direct children alone, so under a window manager that reparents windows the
// answer is the frame's id and not the client's.
uint32_t topWindowAt(QPoint native)
{
    const Connection c;
    if (!c.ok())
        return 0;
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), c.root()), nullptr));
    if (!tree)
        return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The children come bottom first.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c.get(), xcb_get_window_attributes(c.get(), children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c.get(), xcb_get_geometry(c.get(), children[i]), nullptr));
        // The position is that of the border's outer corner, while the size leaves the border out:
        // 100 wide with a border of 1 covers 102 pixels.
        if (geometry && QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                              geometry->height + 2 * geometry->border_width)
                            .contains(native))
            return children[i];
    }
    return 0;
}

bool isManaged(uint32_t windowId)
{
    QByteArray out;
    run("xprop", {"-id", QString::number(windowId), "_NET_FRAME_EXTENTS"}, &out);
    // xprop prints "_NET_FRAME_EXTENTS(CARDINAL) = ..." when the property is set and "not found"
    // without an equals sign when it is not. The window manager sets it on windows it handles.
    return out.contains(" = ");
}

QList<uint32_t> visibleWindows(const QString& namePattern)
{
    QByteArray out;
    run("xdotool", {"search", "--onlyvisible", "--name", namePattern}, &out);
    QList<uint32_t> ids;
    for (const QByteArray& line : out.split('\n')) {
        // The ids are decimal. Empty lines convert to 0, which is no window, and are dropped.
        if (const uint32_t id = line.trimmed().toUInt())
            ids.append(id);
    }
    return ids;
}

// Computes each pixel from its position and the seed alone, so a test can rebuild the expected
// image. Different seeds shift the bands and the colours.
QImage patternImage(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Diagonal bands of 40 by 40 blocks, each with one fixed channel. With seed 0, pixel
            // (0, 0) is in band 0 with colour (200, 0, 0), and (40, 0) is in band 1 with (120,
            // 190, 40).
            const int band = (x / 40 + y / 40 + seed) % 3;
            const int r = band == 0 ? 200 : (x * 3 + seed * 50) % 160;
            const int g = band == 1 ? 190 : (y * 2 + seed * 30) % 140;
            const int b = band == 2 ? 90 : (x + y) % 80;  // never the overlays' blue
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

int differingPixels(const QImage& a0, const QImage& b0, QPoint ignoreAround, int skip)
{
    // -1 keeps a size mismatch, such as a failed grab against a real image, apart from 0 for equal
    // pictures.
    if (a0.size() != b0.size())
        return -1;
    const QImage a = a0.convertToFormat(QImage::Format_RGB32);
    const QImage b = b0.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // Leaves out a square around the point, for instance for a pointer drawn there: skip 2
            // ignores 5 by 5 pixels, and a negative skip ignores none.
            if (std::abs(x - ignoreAround.x()) <= skip && std::abs(y - ignoreAround.y()) <= skip)
                continue;
            // The top byte of an RGB32 pixel carries no colour, so it is masked off.
            if ((la[x] & 0xffffff) != (lb[x] & 0xffffff))
                ++count;
        }
    }
    return count;
}

int differingFromScreen(const QImage& image, const QRect& native, QPoint ignoreAround, int skip)
{
    // Repaints take time, so the screen is grabbed again until it matches. On timeout the count of
    // the last try is returned, or -1 when the sizes differed.
    int differing = -1;
    waitUntil(
        [&] {
            differing = differingPixels(image, grabRoot(native), ignoreAround, skip);
            return differing == 0;
        },
        kTimeoutMs);
    return differing;
}

PatternWindow::PatternWindow(const QString& title, const QImage& image, QPoint nativePosition)
    : title_(title), image_(image), process_(std::make_unique<QProcess>())
{
    // The process id and the title's hash keep test programs running side by side, and windows
    // with different titles, from overwriting each other's file. It has to be saved before the
    // viewer starts.
    file_ = QDir::temp().filePath(QStringLiteral("kestrum-pattern-%1-%2.png")
                                      .arg(QCoreApplication::applicationPid())
                                      .arg(qHash(title)));
    image.save(file_, "PNG");
    process_->start("display", {"-geometry", QStringLiteral("+%1+%2").arg(nativePosition.x()).arg(nativePosition.y()),
                                "-title", title, file_});
}

PatternWindow::~PatternWindow()
{
    // A stopped process does not act on SIGTERM until it is continued, so without this the wait
    // below would run out and end in a kill.
    if (frozen_)
        thaw();
    process_->terminate();
    if (!process_->waitForFinished(3000))
        process_->kill();
    process_->waitForFinished(3000);
    QFile::remove(file_);
}

bool PatternWindow::waitShown()
{
    return waitUntil(
        [this] {
            // Anchored and escaped, so the title has to match as a whole and literally: "a.b"
            // finds neither "axb" nor "a.b 2".
            const QList<uint32_t> ids = visibleWindows("^" + QRegularExpression::escape(title_) + "$");
            windowId_ = ids.isEmpty() ? 0 : ids.first();
            return windowId_ != 0;
        },
        kTimeoutMs);
}

bool PatternWindow::waitPainted()
{
    if (!windowId_ && !waitShown())
        return false;
    return waitUntil(
        [this] {
            QByteArray out;
            run("xwininfo", {"-id", QString::number(windowId_)}, &out);
            // Starts at -1 so that missing output is not mistaken for a window at (0, 0), as
            // windowGeometry() would report it. A window reaching past the left or top edge
            // therefore never counts as painted.
            QPoint origin(-1, -1);
            for (const QByteArray& line : out.split('\n')) {
                const QByteArray t = line.trimmed();
                if (t.startsWith("Absolute upper-left X:"))
                    origin.setX(t.mid(t.indexOf(':') + 1).trimmed().toInt());
                else if (t.startsWith("Absolute upper-left Y:"))
                    origin.setY(t.mid(t.indexOf(':') + 1).trimmed().toInt());
            }
            // The root window is compared, not the window itself, so anything covering the picture
            // also keeps this waiting.
            return origin.x() >= 0 && origin.y() >= 0 &&
                   differingPixels(grabRoot(QRect(origin, image_.size())), image_) == 0;
        },
        kTimeoutMs);
}

void PatternWindow::freeze()
{
    ::kill(static_cast<pid_t>(process_->processId()), SIGSTOP);
    // Tells the destructor to continue the process before it asks it to end.
    frozen_ = true;
}

void PatternWindow::thaw()
{
    ::kill(static_cast<pid_t>(process_->processId()), SIGCONT);
    frozen_ = false;
}

// Gives the toolbar's frame in root-window pixels for an area in the screen's own pixels, counted
// from the top.
QRect areaToolbar(const platform::Screen& screen, const QRect& area, host::CaptureMode mode)
{
    using namespace host::area;
    const double H = screen.nativeGeometry.height();
    // The layout code counts y from the bottom. On a screen 1080 high, an area at y = 100 with
    // height 200 has bottom() 299, so its lower edge lies 1080 - 299 - 1 = 780 above the screen's
    // bottom.
    const QRectF bottomUp(area.x(), H - area.bottom() - 1, area.width(), area.height());
    const QRectF bar = toolbarFrame(bottomUp, QSizeF(screen.nativeGeometry.size()), mode);
    // Turns the bar back to top-down: y = 740 and height 36 on a height of 1080 give a top of 304.
    const double top = H - bar.y() - bar.height();
    return QRectF(screen.nativeGeometry.topLeft() + QPointF(bar.x(), top), bar.size()).toRect();
}

QPoint areaConfirmButton(const platform::Screen& screen, const QRect& area, host::CaptureMode mode)
{
    using namespace host::area;
    const double H = screen.nativeGeometry.height();
    const QRectF bottomUp(area.x(), H - area.bottom() - 1, area.width(), area.height());
    const QRectF bar = toolbarFrame(bottomUp, QSizeF(screen.nativeGeometry.size()), mode);
    double x = 0;
    // The button's x counts from the bar's left edge; half a button is added below to hit its
    // middle.
    for (const ToolbarButtonLayout& b : toolbarButtons(mode)) {
        if (b.action == ToolbarAction::confirm)
            x = b.x;
    }
    const double top = H - bar.y() - bar.height();
    return screen.nativeGeometry.topLeft() +
           QPoint(int(bar.x() + x + kButtonSize / 2), int(top + kToolbarPadding + kButtonSize / 2));
}

// Here from and to are root-window pixels, while area is the selection they are expected to leave,
// in the screen's own pixels.
bool dragArea(const platform::Screen& screen, QPoint from, QPoint to, const QRect& area, host::CaptureMode mode)
{
    const QRect bar = areaToolbar(screen, area, mode);
    // Taken before the drag as the picture without a bar. If a bar already stood there, too few
    // pixels would change and the wait would time out.
    const QImage before = grabRoot(bar);
    drag(from, to);
    // Most of the bar's pixels are its own once it is drawn.
    return waitUntil([&] { return differingPixels(before, grabRoot(bar)) > bar.width() * bar.height() / 2; },
                     kTimeoutMs);
}

bool dragArea(const platform::Screen& screen, const QRect& area, host::CaptureMode mode)
{
    const QPoint origin = screen.nativeGeometry.topLeft();
    // The end point lies one past the last pixel: an area at (100, 100) of 200 by 150 is dragged
    // to (300, 250), not to bottomRight() at (299, 249).
    return dragArea(screen, origin + area.topLeft(), origin + area.topLeft() + QPoint(area.width(), area.height()),
                    area, mode);
}

}  // namespace kestrum::test::rig
