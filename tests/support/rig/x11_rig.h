#pragma once

#include "host/interactive/area_geometry.h"
#include "platform/screens.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <memory>

class QProcess;

namespace kestrum::test::rig {

// How long the rig waits for anything the X server, the window manager or the
// application has to do: generous, so that a loaded machine only makes the
// waits longer, never the tests fail.
constexpr int kTimeoutMs = 30000;

// Runs a program to its end; returns its exit code (-1 when it did not start).
int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);

// Pointer and keys through XTEST, in root-window pixels.
void moveTo(QPoint native);
void click(QPoint native);
void press(QPoint native);
void release();
// Presses at `from`, moves in steps to `to`, releases.
void drag(QPoint from, QPoint to, int steps = 8);
void key(const QString& name);
// Asks a window to close, as its title bar's close button does (WM_DELETE_WINDOW).
void closeWindow(uint32_t windowId);

// An independent grab of part of the root window (ImageMagick import).
QImage grabRoot(const QRect& native);
// What a window shows (ImageMagick import).
QImage grabWindow(uint32_t windowId);
// Identifiers of the mapped windows whose names match the pattern.
QList<uint32_t> visibleWindows(const QString& namePattern);
// A window's client area in root-window pixels (xwininfo).
QRect windowGeometry(uint32_t windowId);
// The window that has the input focus (0 when none).
uint32_t focusedWindow();
// Whether some client holds the keyboard grabbed. Asking takes a free
// keyboard for a moment, which a client that is just grabbing it has to try
// again for (the overlays do).
bool keyboardGrabbed();
// The viewable top-level window on top at a root-window pixel (0 when none).
uint32_t topWindowAt(QPoint native);
// Whether the window manager has taken the window in (it set the frame
// extents), which is when the window has its place.
bool isManaged(uint32_t windowId);

// A window of another program (ImageMagick display) showing a known image.
class PatternWindow {
public:
    PatternWindow(const QString& title, const QImage& image, QPoint nativePosition);
    ~PatternWindow();
    PatternWindow(const PatternWindow&) = delete;
    PatternWindow& operator=(const PatternWindow&) = delete;

    // Waits until the window is mapped; false on timeout.
    bool waitShown();
    // Waits until the screen shows the whole image in the window (a busy
    // machine can take a while to paint it); false on timeout.
    bool waitPainted();
    uint32_t windowId() const { return windowId_; }
    const QString& title() const { return title_; }
    // Stops or resumes the program: a stopped one never repaints.
    void freeze();
    void thaw();

private:
    QString title_;
    QImage image_;
    QString file_;
    std::unique_ptr<QProcess> process_;
    uint32_t windowId_ = 0;
    bool frozen_ = false;
};

// A picture no overlay could produce: coloured bands with a noise-free gradient.
QImage patternImage(QSize size, int seed);

// Number of pixels that differ between two images of the same size, ignoring
// a square of `skip` pixels around `ignoreAround` (the pointer).
int differingPixels(const QImage& a, const QImage& b, QPoint ignoreAround = QPoint(-1000, -1000), int skip = 0);
// The same between an image and the screen at `native` (the pointer to ignore
// given in the image's pixels), once the screen has settled: waits until none
// differ, as what covered the place may still be being repainted, and answers
// how many differ at the end.
int differingFromScreen(const QImage& image, const QRect& native, QPoint ignoreAround = QPoint(-1000, -1000),
                        int skip = 0);

// The area tool bar drawn for a rectangle given in the monitor's own
// top-down pixels (scale 1), in root coordinates.
QRect areaToolbar(const platform::Screen& screen, const QRect& area, host::CaptureMode mode);
// Centre of that tool bar's confirm button, in root coordinates.
QPoint areaConfirmButton(const platform::Screen& screen, const QRect& area, host::CaptureMode mode);
// Drags from `from` to `to` (root pixels) on the area overlays, shown by this
// or another process, and waits until the tool bar for the resulting `area`
// (the monitor's own top-down pixels) is drawn; false when it never is.
bool dragArea(const platform::Screen& screen, QPoint from, QPoint to, const QRect& area, host::CaptureMode mode);
// The same, dragging from the area's top-left to its bottom-right.
bool dragArea(const platform::Screen& screen, const QRect& area, host::CaptureMode mode);

}  // namespace kestrum::test::rig
