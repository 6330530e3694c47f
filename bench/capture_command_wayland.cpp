/*
 * Times a capture command under sway in two halves, up to its overlays and from there to its end.
 * timeCaptureCommand runs the command in a throwaway home set up by homeEnvironment, polls sway's
 * tree until the overlays cover the outputs, then has Pointer click through a helper process that
 * answers line by line. The runs share that home, so the instance started by run 0 serves the
 * later ones. The first error ends the loop and is handed back with the figures.
 */
#include "capture_command_wayland.h"

#include "sway_views.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>

namespace kestrum::bench {

namespace {

constexpr int kTimeoutMs = 30000;

// The rig's pointer helper: "move X Y WIDTH HEIGHT" in an extent, "down",
// "up", each answered "ok" once the compositor has the event.
class Pointer {
public:
    explicit Pointer(const QString& program)
    {
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(program, {});
        // The result is not checked here: if the helper failed to start, the first send finds it
        // not running and returns false.
        process_.waitForStarted(kTimeoutMs);
    }
    ~Pointer()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        // The helper is told to quit and its input is closed; if it still runs after 30 s it is
        // killed.
        process_.write("quit\n");
        process_.closeWriteChannel();
        if (!process_.waitForFinished(kTimeoutMs)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

    // A press and release at a point of the layout box.
    bool click(QPointF layoutPoint, const QRect& box)
    {
        // Quarter points: the extent spans the box four times over.
        const auto quarter = [](double v) { return QByteArray::number(qint64(std::lround(v * 4))); };
        // In a 3840x1080 box, the middle of a 1920x1080 output at 1920,0 is 2880,540 and goes out
        // as "move 11520 2160 15360 4320". A half point such as 853.5 stays exact as 3414.
        const QByteArray extent = QByteArray::number(box.width() * 4) + ' ' + QByteArray::number(box.height() * 4);
        return send("move " + quarter(layoutPoint.x() - box.x()) + ' ' + quarter(layoutPoint.y() - box.y()) + ' '
                    + extent)
               && send("down") && send("up");
    }

private:
    bool send(const QByteArray& command)
    {
        process_.write(command + '\n');
        // An answer may arrive in pieces, so this waits for a full line, up to 30 s for each
        // piece. The state is checked first so that a helper that has ended is not waited for.
        while (!process_.canReadLine()) {
            if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(kTimeoutMs))
                return false;
        }
        return process_.readLine().trimmed() == "ok";
    }

    QProcess process_;
};


}  // namespace

QProcessEnvironment homeEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString wayland = env.value(QStringLiteral("WAYLAND_DISPLAY"));
    // A relative name is looked up in XDG_RUNTIME_DIR, which is replaced below, so it is made
    // absolute while the old value is still there: wayland-1 in /run/user/1000 becomes
    // /run/user/1000/wayland-1.
    if (!wayland.isEmpty() && !wayland.startsWith(QLatin1Char('/')))
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), env.value(QStringLiteral("XDG_RUNTIME_DIR")) + '/' + wayland);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/.runtime"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

CommandFigures timeCaptureCommand(const QString& kestrum, const QString& virtualPointer, const QString& output,
                                  int runs)
{
    CommandFigures figures;
    const QTemporaryDir home;
    const QString runtime = home.filePath(QStringLiteral(".runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QProcessEnvironment env = homeEnvironment(home.path());
    Pointer pointer(virtualPointer);
    std::vector<double> toOverlays, afterClick, whole;
    for (int run = 0; run <= runs && figures.error.isEmpty(); ++run) {
        const QString file = home.filePath(QStringLiteral("display-%1.png").arg(run));
        // The last pick's overlays are gone first.
        QElapsedTimer gone;
        gone.start();
        for (;;) {
            const auto left = swayViewsOf({.appId = QStringLiteral("kestrum")});
            if ((left && left->views == 0) || gone.elapsed() > kTimeoutMs)
                break;
            QThread::msleep(2);
        }
        QProcess command;
        command.setProcessEnvironment(env);
        command.setWorkingDirectory(home.path());
        command.setStandardOutputFile(QProcess::nullDevice());
        command.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        command.start(kestrum, {QStringLiteral("capture"), QStringLiteral("display"), QStringLiteral("--save"), file,
                                QStringLiteral("--no-window")});
        SwayViews views;
        for (;;) {
            auto now = swayViewsOf({.appId = QStringLiteral("kestrum")});
            // With no outputs listed, zero of zero would pass as covered, hence the check for an
            // empty list.
            if (now && !now->outputs.isEmpty() && now->fullScreenOutputs == now->outputs.size()) {
                views = *now;
                break;
            }
            // The 2 ms wait for the command also paces the polling. A command that ends before its
            // overlays show is an error, since the pick still needs its click.
            if (command.waitForFinished(2) || clock.elapsed() > kTimeoutMs) {
                figures.error = QStringLiteral("the overlays did not show on every output");
                break;
            }
        }
        if (!figures.error.isEmpty())
            break;
        const double shown = clock.nsecsElapsed() / 1e6;
        QRect box;
        for (const QRect& r : std::as_const(views.outputs))
            box |= r;
        const QRect target = views.outputs.value(output);
        do {
            if (!pointer.click(QRectF(target).center(), box)) {
                figures.error = QStringLiteral("the virtual pointer did not answer");
                break;
            }
        } while (!command.waitForFinished(100) && clock.elapsed() < kTimeoutMs);
        const double ended = clock.nsecsElapsed() / 1e6;
        if (figures.error.isEmpty() && (command.state() != QProcess::NotRunning || command.exitCode() != 0
                                        || !QFile::exists(file)))
            figures.error = QStringLiteral("the command did not save %1").arg(file);
        // Run 0 is left out because it also pays for starting the instance that the later runs
        // find running.
        if (run > 0) {
            toOverlays.push_back(shown);
            afterClick.push_back(ended - shown);
            whole.push_back(ended);
        }
    }
    // The instance the first command started.
    QProcess quit;
    // The same environment leads quit to the instance of this home. It has to run before the
    // function returns, when home removes its directory.
    quit.setProcessEnvironment(env);
    quit.start(kestrum, {QStringLiteral("quit")});
    quit.waitForFinished(kTimeoutMs);
    figures.toOverlays = statsOf(toOverlays);
    figures.afterClick = statsOf(afterClick);
    figures.whole = statsOf(whole);
    return figures;
}

}  // namespace kestrum::bench
