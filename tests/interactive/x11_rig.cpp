/*
 * Drives an X server from tests by running command-line tools as child processes and reading what
 * they print, with a direct xcb connection used just for the close request. Presses, clicks and
 * drags go through moveTo, which polls the pointer's position before the button command is sent.
 * PatternWindow owns a child process and the temporary PNG it displays: waitShown finds the
 * window's id by its title, and waitPainted uses that id to compare a grab of the screen with the
 * image.
 */
#include "x11_rig.h"

#include "support/qt_wait.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

namespace kestrum::test::rig {

int run(const QString& program, const QStringList& arguments, QByteArray* output)
{
    QProcess p;
    p.start(program, arguments);
    // On this early return `output` is left untouched, so callers that ignore the exit code parse
    // an empty array.
    if (!p.waitForStarted(5000))
        return -1;
    // A program that reads standard input sees its end here instead of waiting for more.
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
}  // namespace

QPoint pointer()
{
    QByteArray out;
    run("xdotool", {"getmouselocation", "--shell"}, &out);
    // Stays at (0, 0) when the tool fails or prints no coordinates.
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
    // The result is dropped: a pointer that never reaches the point costs two seconds, and the
    // caller then goes on from wherever it is.
    waitUntil([&] { return pointer() == native; }, 2000);
}

void closeWindow(uint32_t windowId)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, and that one has to be released too.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    // The 0 makes the server create a name it does not know yet; a failed request gives
    // XCB_ATOM_NONE.
    const auto atom = [c](const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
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
    press(from);
    spin(30);
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps the rounding from adding up, and the last step lands
        // exactly on `to`. Over 100 pixels in 8 steps the second point is at 25 and the eighth at
        // 100.
        const QPoint p = from + (to - from) * i / steps;
        moveTo(p);
        spin(10);
    }
    release();
    spin(30);
}

void key(const QString& name)
{
    run("xdotool", {"key", name});
}

QImage grabRoot(const QRect& r)
{
    QByteArray png;
    const QString geometry = QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    run("import", {"-silent", "-window", "root", "-crop", geometry, "+repage", "png:-"}, &png);
    // A failed grab leaves no data and gives a null image, which differingPixels reports as -1
    // because the sizes differ.
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

QList<uint32_t> visibleWindows(const QString& namePattern)
{
    QByteArray out;
    run("xdotool", {"search", "--onlyvisible", "--name", namePattern}, &out);
    QList<uint32_t> ids;
    for (const QByteArray& line : out.split('\n')) {
        // Empty or unreadable lines convert to 0, which is no window's id, and are skipped.
        if (const uint32_t id = line.trimmed().toUInt())
            ids.append(id);
    }
    return ids;
}

QImage patternImage(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Squares of 40 pixels cycle through three bands along both axes. With seed 3, pixel
            // (0, 0) is in band 0 and gets (200, 90, 0); pixel (40, 0) is in band 1 and gets (110,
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
    // Not 0, so a check for "no differences" cannot pass on images that were never compared.
    if (a0.size() != b0.size())
        return -1;
    const QImage a = a0.convertToFormat(QImage::Format_RGB32);
    const QImage b = b0.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The ignored square is 2 * skip + 1 pixels wide: a skip of 2 around x = 10 leaves out
            // 8 to 12.
            if (std::abs(x - ignoreAround.x()) <= skip && std::abs(y - ignoreAround.y()) <= skip)
                continue;
            if ((la[x] & 0xffffff) != (lb[x] & 0xffffff))
                ++count;
        }
    }
    return count;
}

PatternWindow::PatternWindow(const QString& title, const QImage& image, QPoint nativePosition)
    : title_(title), image_(image), process_(std::make_unique<QProcess>())
{
    // The process id keeps test programs running side by side apart. Within one program the title
    // has to be unique, for this file as well as for the search in waitShown.
    file_ = QDir::temp().filePath(QStringLiteral("kestrum-pattern-%1-%2.png")
                                      .arg(QCoreApplication::applicationPid())
                                      .arg(qHash(title)));
    image.save(file_, "PNG");
    process_->start("display", {"-geometry", QStringLiteral("+%1+%2").arg(nativePosition.x()).arg(nativePosition.y()),
                                "-title", title, file_});
}

PatternWindow::~PatternWindow()
{
    // A stopped process does not act on the request to terminate until it is continued.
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
            // The search takes a regular expression, so the title is escaped and anchored;
            // otherwise a longer title containing this one would match too.
            const QList<uint32_t> ids = visibleWindows("^" + QRegularExpression::escape(title_) + "$");
            windowId_ = ids.isEmpty() ? 0 : ids.first();
            return windowId_ != 0;
        },
        10000);
}

bool PatternWindow::waitPainted()
{
    if (!windowId_ && !waitShown())
        return false;
    return waitUntil(
        [this] {
            QByteArray out;
            run("xwininfo", {"-id", QString::number(windowId_)}, &out);
            // Marks a position that was not found. The position is read anew on each try, since
            // the window may still be moved; a window left of or above the root's origin never
            // passes.
            QPoint origin(-1, -1);
            for (const QByteArray& line : out.split('\n')) {
                const QByteArray t = line.trimmed();
                if (t.startsWith("Absolute upper-left X:"))
                    origin.setX(t.mid(t.indexOf(':') + 1).trimmed().toInt());
                else if (t.startsWith("Absolute upper-left Y:"))
                    origin.setY(t.mid(t.indexOf(':') + 1).trimmed().toInt());
            }
            return origin.x() >= 0 && origin.y() >= 0 &&
                   differingPixels(grabRoot(QRect(origin, image_.size())), image_) == 0;
        },
        20000);
}

void PatternWindow::freeze()
{
    ::kill(static_cast<pid_t>(process_->processId()), SIGSTOP);
    frozen_ = true;
}

void PatternWindow::thaw()
{
    ::kill(static_cast<pid_t>(process_->processId()), SIGCONT);
    frozen_ = false;
}

QPoint areaConfirmButton(const platform::Screen& screen, const QRect& area, host::CaptureMode mode)
{
    using namespace host::area;
    const double H = screen.nativeGeometry.height();
    // The tool bar layout counts y upwards from the bottom edge. QRect::bottom() is the last row
    // inside, hence the extra 1: with H = 1000, an area at y = 100 of height 200 has bottom 299
    // and starts at 700.
    const QRectF bottomUp(area.x(), H - area.bottom() - 1, area.width(), area.height());
    const QRectF bar = toolbarFrame(bottomUp, QSizeF(screen.nativeGeometry.size()), mode);
    double x = 0;
    for (const ToolbarButtonLayout& b : toolbarButtons(mode)) {
        if (b.action == ToolbarAction::confirm)
            x = b.x;
    }
    // Back to top-down: the bar's y is its lower edge, so both it and the height come off H.
    const double top = H - bar.y() - bar.height();
    return screen.nativeGeometry.topLeft() +
           QPoint(int(bar.x() + x + kButtonSize / 2), int(top + kToolbarPadding + kButtonSize / 2));
}

}  // namespace kestrum::test::rig
