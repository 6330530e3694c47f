/*
 * Asks sway for its layout tree over its IPC socket and turns the tree's views into a list of
 * windows, front to back. readSwayTree makes one request under a single deadline and returns the
 * parsed JSON. windowsFromSwayTree finds the primary output's corner, then walks the tree, handing
 * the current workspace and the shown state down to the views, which are sorted into three layers
 * and joined. No connection is kept between calls.
 */
#include "platform/wayland/sway_tree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestrum::platform::wayland {

namespace {

// Missing or non-numeric fields read as 0, so an absent rectangle comes out empty, which windowOf
// tests for.
QRectF rectOf(const QJsonObject& node, const char* key)
{
    const QJsonObject r = node.value(QLatin1String(key)).toObject();
    return QRectF(r.value(QLatin1String("x")).toDouble(), r.value(QLatin1String("y")).toDouble(),
                  r.value(QLatin1String("width")).toDouble(), r.value(QLatin1String("height")).toDouble());
}

// Split containers are ruled out by their children, workspaces and outputs by their type, and a
// container without a client by its missing pid.
bool isView(const QJsonObject& node)
{
    const QString type = node.value(QLatin1String("type")).toString();
    return (type == QLatin1String("con") || type == QLatin1String("floating_con")) &&
           node.value(QLatin1String("nodes")).toArray().isEmpty() &&
           node.value(QLatin1String("floating_nodes")).toArray().isEmpty() && node.contains(QLatin1String("pid"));
}

struct Collected {
    std::vector<ShareableWindow> fullScreen;
    std::vector<ShareableWindow> floating;
    std::vector<ShareableWindow> tiled;
};

ShareableWindow windowOf(const QJsonObject& node, QPoint origin, bool onScreen)
{
    ShareableWindow window;
    window.windowId = uint32_t(node.value(QLatin1String("id")).toDouble());
    window.title = node.value(QLatin1String("name")).toString();
    const QString appId = node.value(QLatin1String("app_id")).toString();
    const auto pid = int64_t(node.value(QLatin1String("pid")).toDouble());
    if (!appId.isEmpty() || pid > 0)
        window.owner = OwningApplication{appId, appId, pid};
    // The container's rectangle holds the borders and title bar; the client
    // area lies inside it.
    const QRectF outer = rectOf(node, "rect");
    // window_rect counts from the container's corner: with rect at 1920,30 and window_rect at 2,25
    // the client starts at 1922,55, and with an origin of 1920,0 the frame starts at 2,55.
    const QRectF inner = rectOf(node, "window_rect");
    const QRectF client = inner.isEmpty() ? outer : inner.translated(outer.topLeft());
    window.frame = client.translated(-QPointF(origin));
    // A view without a visible field takes its workspace's state; the field can hide a view but
    // can't show one on a hidden workspace.
    window.onScreen = onScreen && node.value(QLatin1String("visible")).toBool(true);
    return window;
}

// A workspace is shown when it is its output's current one. sway's tree
// gives workspaces no "visible" of their own (its workspace list does); one
// given anyway is taken.
bool workspaceShown(const QJsonObject& workspace, const QString& outputsCurrent)
{
    const QJsonValue visible = workspace.value(QLatin1String("visible"));
    if (visible.isBool())
        return visible.toBool();
    // The emptiness check keeps a nameless workspace from matching an output that names no current
    // one.
    return !outputsCurrent.isEmpty() && workspace.value(QLatin1String("name")).toString() == outputsCurrent;
}

// onScreen and current go down by value, so what an output or workspace sets reaches its own
// descendants and not its siblings.
void collect(const QJsonObject& node, QPoint origin, bool onScreen, bool floating, Collected& out,
             const QString& outputsCurrent = {})
{
    const QString type = node.value(QLatin1String("type")).toString();
    QString current = outputsCurrent;
    if (type == QLatin1String("output"))
        current = node.value(QLatin1String("current_workspace")).toString();
    else if (type == QLatin1String("workspace"))
        onScreen = workspaceShown(node, current);
    if (isView(node)) {
        ShareableWindow window = windowOf(node, origin, onScreen);
        // Full screen is tested first because a floating window can be full screen too, and then
        // belongs in front.
        if (node.value(QLatin1String("fullscreen_mode")).toInt() != 0)
            out.fullScreen.push_back(std::move(window));
        else if (floating)
            out.floating.push_back(std::move(window));
        else
            out.tiled.push_back(std::move(window));
        return;
    }
    for (const QJsonValue& child : node.value(QLatin1String("nodes")).toArray())
        collect(child.toObject(), origin, onScreen, floating, out, current);
    // Floating containers stack in list order, the last one on top.
    const QJsonArray floatingNodes = node.value(QLatin1String("floating_nodes")).toArray();
    // Walked backwards to list the top one first: A, B, C gives C, B, A. Whatever lies below a
    // floating container counts as floating too.
    for (auto it = floatingNodes.end(); it != floatingNodes.begin();)
        collect((--it)->toObject(), origin, onScreen, true, out, current);
}

// Reads errno, so call it straight after the failed call, before anything else can overwrite it.
Error socketError(const QString& what)
{
    return Error{QStringLiteral("sway's IPC socket: %1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)))};
}

// Waits until fd is ready for the events, or the deadline passes.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    pollfd p{fd, events, 0};
    for (;;) {
        // Recomputed after each interrupted poll, so that signals don't stretch the deadline.
        const int left = int(std::max<qint64>(0, deadline.remainingTime()));
        const int n = ::poll(&p, 1, left);
        // Errors and hang-ups count as ready too; the send or recv that follows reports them.
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

}  // namespace

std::vector<ShareableWindow> windowsFromSwayTree(const QJsonObject& tree, const QString& primaryOutput)
{
    // Frames are measured from the primary output's corner; with no output of that name it stays
    // 0,0, and frames keep sway's layout coordinates.
    QPoint origin;
    for (const QJsonValue& child : tree.value(QLatin1String("nodes")).toArray()) {
        const QJsonObject output = child.toObject();
        if (output.value(QLatin1String("type")).toString() == QLatin1String("output") &&
            output.value(QLatin1String("name")).toString() == primaryOutput)
            origin = rectOf(output, "rect").topLeft().toPoint();
    }
    Collected collected;
    collect(tree, origin, true, false, collected);
    std::vector<ShareableWindow> windows = std::move(collected.fullScreen);
    for (auto* part : {&collected.floating, &collected.tiled})
        windows.insert(windows.end(), std::make_move_iterator(part->begin()), std::make_move_iterator(part->end()));
    return windows;
}

Result<std::vector<ShareableWindow>> swayWindows(const ScreenList& screens)
{
    const QString socket = qEnvironmentVariable("SWAYSOCK");
    if (socket.isEmpty())
        return std::vector<ShareableWindow>{};
    auto tree = readSwayTree(socket);
    if (!tree)
        return tree.error();
    return windowsFromSwayTree(*tree, screens.primary() ? screens.primary()->name : QString());
}

Result<QJsonObject> readSwayTree(const QString& socketPath, int timeoutMs)
{
    const QByteArray path = socketPath.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the closing zero that address{} already put there: the 108
    // bytes on Linux take a path of 107 at most.
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return Error{QStringLiteral("sway's IPC socket path is empty or too long")};
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return socketError(QStringLiteral("socket"));
    // Closes the socket on each return below; the returned error is built before that, so close
    // can't change the errno it reports.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const QDeadlineTimer deadline(timeoutMs);
    // The socket doesn't block, so connect may still be under way; the wait for POLLOUT below
    // covers it.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 && errno != EINPROGRESS)
        return socketError(QStringLiteral("connect to %1").arg(socketPath));

    // "i3-ipc", payload length, message type (4: GET_TREE), native byte order.
    constexpr uint32_t kGetTree = 4;
    QByteArray request("i3-ipc");
    const uint32_t header[2] = {0, kGetTree};
    request.append(reinterpret_cast<const char*>(header), sizeof header);
    for (qsizetype sent = 0; sent < request.size();) {
        if (!waitFor(fd, POLLOUT, deadline))
            return Error{QStringLiteral("sway did not take the request within %1 ms").arg(timeoutMs)};
        // MSG_NOSIGNAL turns a write to a closed socket into an EPIPE error instead of a SIGPIPE
        // that could end the process. After a short send the loop sends the rest.
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return socketError(QStringLiteral("send"));
        sent += std::max<ssize_t>(n, 0);
    }

    QByteArray reply;
    constexpr qsizetype kHeaderSize = 14;
    // First the 14 header bytes (6 magic, 4 length, 4 type), then raised once the length is known:
    // a payload of 5000 makes it 5014.
    qsizetype wanted = kHeaderSize;
    while (reply.size() < wanted) {
        if (!waitFor(fd, POLLIN, deadline))
            return Error{QStringLiteral("sway did not answer within %1 ms").arg(timeoutMs)};
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            return Error{QStringLiteral("sway closed its IPC socket before answering")};
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return socketError(QStringLiteral("recv"));
        }
        reply.append(buffer, n);
        if (wanted == kHeaderSize && reply.size() >= kHeaderSize) {
            if (!reply.startsWith("i3-ipc"))
                return Error{QStringLiteral("sway's IPC socket answered something else than i3-ipc")};
            uint32_t length = 0;
            std::memcpy(&length, reply.constData() + 6, sizeof length);
            wanted = kHeaderSize + qsizetype(length);
        }
    }
    QJsonParseError parseError{};
    // Cuts off the header and anything received past the announced length.
    const QJsonDocument document = QJsonDocument::fromJson(reply.mid(kHeaderSize, wanted - kHeaderSize), &parseError);
    if (!document.isObject())
        return Error{QStringLiteral("sway's layout tree is not readable: %1").arg(parseError.errorString())};
    return document.object();
}

}  // namespace kestrum::platform::wayland
