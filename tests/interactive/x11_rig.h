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
// Identifiers of the mapped windows whose names match the pattern.
QList<uint32_t> visibleWindows(const QString& namePattern);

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

// Centre of the confirm button of the area tool bar drawn for a rectangle
// given in the monitor's own top-down pixels (scale 1), in root coordinates.
QPoint areaConfirmButton(const platform::Screen& screen, const QRect& area, host::CaptureMode mode);

}  // namespace kestrum::test::rig
