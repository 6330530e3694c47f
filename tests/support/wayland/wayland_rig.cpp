/*
 * Drives a sway session from a test by running its command-line tools and turning what they print
 * into Qt values. Queries of outputs, windows, pictures and the clipboard each start a fresh
 * process, nearly all through runTool(), which reports trouble to the running test and returns
 * empty bytes. The virtual pointer instead keeps one helper process alive and talks to it line by
 * line, placing its moves within the layout box measured from the active outputs when it was made.
 */
#include "support/wayland/wayland_rig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

namespace kestrum::test::wayland {

// Failures are recorded without ending the test, so callers go on with an empty result. A tool
// that could not start, ran out of time, crashed or returned a non-zero code is reported each time
// with its name.
QByteArray runTool(const QString& program, const QStringList& arguments, const QByteArray& input, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs)) {
        ADD_FAILURE() << program.toStdString() << " did not start: " << process.errorString().toStdString();
        return {};
    }
    if (!input.isEmpty())
        process.write(input);
    // Gives the tool its end of input; one that reads standard input to the end would otherwise
    // wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << " did not end within "
                      << timeoutMs << " ms";
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << " failed ("
                      << process.exitCode() << "): " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

QByteArray swaymsg(const QStringList& arguments)
{
    return runTool(QStringLiteral("swaymsg"), arguments);
}

// When swaymsg fails, its empty answer parses to an empty array and the list comes back empty.
std::vector<RigOutput> rigOutputs()
{
    const QJsonArray outputs =
        QJsonDocument::fromJson(swaymsg({QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_outputs")}))
            .array();
    std::vector<RigOutput> result;
    for (const QJsonValue& value : outputs) {
        const QJsonObject output = value.toObject();
        if (!output.value(QLatin1String("active")).toBool())
            continue;
        const QJsonObject rect = output.value(QLatin1String("rect")).toObject();
        const QJsonObject mode = output.value(QLatin1String("current_mode")).toObject();
        result.push_back({output.value(QLatin1String("name")).toString(),
                          QRect(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                                rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt()),
                          output.value(QLatin1String("scale")).toDouble(),
                          QSize(mode.value(QLatin1String("width")).toInt(), mode.value(QLatin1String("height")).toInt())});
    }
    return result;
}

// Uniting with a null rectangle yields the other one, so the first output sets the box. Outputs of
// 1920x1080 at (0,0) and 1280x720 at (1920,0) give 3200x1080; no outputs give a null rectangle.
QRect layoutBox(const std::vector<RigOutput>& outputs)
{
    QRect box;
    for (const RigOutput& output : outputs)
        box = box.united(output.logical);
    return box;
}

namespace {

// Walks the tree depth first and appends a view for each node that has a pid and no tiled
// children; other nodes are only passed through.
void collectViews(const QJsonObject& node, std::vector<SwayView>& views)
{
    const auto rectOf = [](const QJsonObject& r) {
        return QRect(r.value(QLatin1String("x")).toInt(), r.value(QLatin1String("y")).toInt(),
                     r.value(QLatin1String("width")).toInt(), r.value(QLatin1String("height")).toInt());
    };
    if (node.contains(QLatin1String("pid")) && node.value(QLatin1String("nodes")).toArray().isEmpty()) {
        const QRect outer = rectOf(node.value(QLatin1String("rect")).toObject());
        const QRect inner = rectOf(node.value(QLatin1String("window_rect")).toObject());
        // window_rect is relative to the node's own rectangle: a node at (100,50) with a
        // window_rect at (2,20) puts the client area at (102,70). If window_rect is empty, the
        // whole node counts.
        views.push_back({qint64(node.value(QLatin1String("id")).toDouble()),
                         node.value(QLatin1String("app_id")).toString(), node.value(QLatin1String("name")).toString(),
                         inner.isEmpty() ? outer : inner.translated(outer.topLeft()),
                         node.value(QLatin1String("fullscreen_mode")).toInt() != 0,
                         node.value(QLatin1String("focused")).toBool(), node.value(QLatin1String("visible")).toBool()});
    }
    // Floating windows hang in a list of their own, so following "nodes" alone would miss them.
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            collectViews(child.toObject(), views);
}

}  // namespace

std::vector<SwayView> swayViews()
{
    std::vector<SwayView> views;
    collectViews(
        QJsonDocument::fromJson(swaymsg({QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")}))
            .object(),
        views);
    return views;
}

namespace {

// Brings every grab to one pixel format, so pictures from different calls can be compared
// directly. Bytes that don't decode report a failure and give a null image.
QImage pngFrom(const QByteArray& bytes, const QString& what)
{
    QImage image = QImage::fromData(bytes, "PNG");
    if (image.isNull())
        ADD_FAILURE() << "no PNG from " << what.toStdString();
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

QImage grimOutput(const QString& name)
{
    return pngFrom(runTool(QStringLiteral("grim"), {QStringLiteral("-o"), name, QStringLiteral("-")}),
                   QStringLiteral("grim -o ") + name);
}

QImage grimRegion(const QRect& layoutPoints)
{
    const QString geometry = QStringLiteral("%1,%2 %3x%4")
                                 .arg(layoutPoints.x())
                                 .arg(layoutPoints.y())
                                 .arg(layoutPoints.width())
                                 .arg(layoutPoints.height());
    return pngFrom(runTool(QStringLiteral("grim"), {QStringLiteral("-g"), geometry, QStringLiteral("-")}),
                   QStringLiteral("grim -g ") + geometry);
}

QStringList wlPasteTypes()
{
    // An empty clipboard makes wl-paste fail; that is an answer, not an error.
    QProcess process;
    process.start(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")});
    // The exit code is left unread on purpose: with nothing to list, the output is empty and so is
    // the result.
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray wlPaste(const QString& mimeType)
{
    // Without --no-newline, wl-paste may add a line end to text, and the bytes would no longer
    // match what was copied.
    return runTool(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline"), QStringLiteral("-t"), mimeType});
}

void typeKeys(const QStringList& wtypeArguments)
{
    runTool(QStringLiteral("wtype"), wtypeArguments);
}

// The layout box is read once, here; a pointer made before the outputs change keeps scaling to the
// old layout.
VirtualPointer::VirtualPointer() : box_(layoutBox(rigOutputs()))
{
    const QString program =
        qEnvironmentVariable("KESTRUM_BINARY_DIR") + QStringLiteral("/tests/support/wayland/wl_virtual_pointer");
    // Standard output carries the answers send() reads, so only the helper's error text goes
    // through to the test's own.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, {});
    if (!process_.waitForStarted(30000))
        ADD_FAILURE() << "the virtual pointer did not start: " << process_.errorString().toStdString();
}

VirtualPointer::~VirtualPointer()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.write("quit\n");
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

// Commands and answers go in lockstep: one line out, one line back, before the next command.
// Returning without the answer would leave it to be taken for that of a later command.
void VirtualPointer::send(const QByteArray& command)
{
    process_.write(command + '\n');
    // The answer comes once the compositor has the event.
    while (!process_.canReadLine()) {
        // Data can arrive in pieces, so the loop waits on until a whole line is there; the time
        // limit applies to each wait, not to the sum.
        if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(30000)) {
            ADD_FAILURE() << "the virtual pointer did not answer " << command.toStdString();
            return;
        }
    }
    const QByteArray answer = process_.readLine().trimmed();
    if (answer != "ok")
        ADD_FAILURE() << "the virtual pointer refused " << command.toStdString();
}

void VirtualPointer::moveTo(QPointF layoutPoint)
{
    // Quarter points: the extent spans the layout box four times over.
    const auto quarter = [](double v) { return qint64(std::lround(v * 4)); };
    // Positions are counted from the box's corner, as the helper reads unsigned numbers while
    // outputs may lie at negative points. In a 1920x1080 box at (0,0), the point (100.25, 50) is
    // sent as "move 401 200 7680 4320".
    send(QByteArray("move ") + QByteArray::number(quarter(layoutPoint.x() - box_.x())) + ' ' +
         QByteArray::number(quarter(layoutPoint.y() - box_.y())) + ' ' + QByteArray::number(box_.width() * 4) + ' ' +
         QByteArray::number(box_.height() * 4));
}

void VirtualPointer::press()
{
    send("down");
}

void VirtualPointer::release()
{
    send("up");
}

void VirtualPointer::drag(QPointF from, QPointF to, int steps)
{
    moveTo(from);
    press();
    // Starts at 1 because the pointer is already at the start, and ends exactly on the target:
    // from x 0 to 80 in 8 steps it visits 10, 20 and so on to 80. With no steps the button would
    // come up where it went down.
    for (int i = 1; i <= steps; ++i)
        moveTo(from + (to - from) * (double(i) / steps));
    release();
}

}  // namespace kestrum::test::wayland
