#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

// Helpers for tests on the Wayland rig (scripts/wayland-rig). The tests run
// inside the rig's session, so its tools (swaymsg, grim, wl-paste, wtype)
// reach the compositor directly.
namespace kestrum::test::wayland {

// One output as sway reports it.
struct RigOutput {
    QString name;
    QRect logical;  // layout points
    double scale = 1;
    QSize pixels;  // the current mode
};

// A tool's run: its standard output, or a failure reported to the test.
QByteArray runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                   int timeoutMs = 30000);

QByteArray swaymsg(const QStringList& arguments);
std::vector<RigOutput> rigOutputs();  // the active outputs, sway's order
QRect layoutBox(const std::vector<RigOutput>& outputs);  // every output's points

// A window as sway's tree shows it.
struct SwayView {
    qint64 id = 0;
    QString appId;
    QString title;
    QRect rect;  // layout points, the client area
    bool fullScreen = false;
    bool focused = false;
    bool visible = false;
};
std::vector<SwayView> swayViews();

// The compositor's own copy of an output, or of a rectangle of layout points.
QImage grimOutput(const QString& name);
QImage grimRegion(const QRect& layoutPoints);

// The clipboard as another Wayland client reads it.
QStringList wlPasteTypes();
QByteArray wlPaste(const QString& mimeType);

// Keys pressed on the rig's virtual keyboard: wtype's arguments.
void typeKeys(const QStringList& wtypeArguments);

// A pointer on the rig's seat, moved in layout points (to a quarter point).
class VirtualPointer {
public:
    VirtualPointer();
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    void moveTo(QPointF layoutPoint);
    void press();
    void release();
    // Press at from, move there in steps, release at to.
    void drag(QPointF from, QPointF to, int steps = 8);

private:
    void send(const QByteArray& command);

    QProcess process_;
    QRect box_;
};

}  // namespace kestrum::test::wayland
