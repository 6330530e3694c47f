/*
 * Finds the window that has the focus by asking sway for its layout tree over the socket named in
 * SWAYSOCK and walking that tree depth first until a focused view turns up.
 */
#include "platform/wayland/sway_focus.h"

#include "platform/wayland/sway_tree.h"

#include <QJsonArray>

namespace kestrum::platform::wayland {

namespace {

// The same test by which sway_tree.cpp collects windows: change both together, or an id found here
// may be missing from swayWindows.
bool isView(const QJsonObject& node)
{
    const QString type = node.value(QLatin1String("type")).toString();
    return (type == QLatin1String("con") || type == QLatin1String("floating_con")) &&
           node.value(QLatin1String("nodes")).toArray().isEmpty() &&
           node.value(QLatin1String("floating_nodes")).toArray().isEmpty() && node.contains(QLatin1String("pid"));
}

std::optional<uint32_t> search(const QJsonObject& node)
{
    // A focused split container or empty workspace fails isView, and the walk goes on into its
    // children.
    if (node.value(QLatin1String("focused")).toBool() && isView(node)) {
        // A missing id reads as -1; that, 0 and 4294967296 are passed over rather than cut down to
        // 32 bits.
        const qint64 id = node.value(QLatin1String("id")).toInteger(-1);
        if (id > 0 && id <= qint64(UINT32_MAX))
            return uint32_t(id);
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray()) {
            if (const std::optional<uint32_t> found = search(child.toObject()))
                return found;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<uint32_t> focusedViewInSwayTree(const QJsonObject& tree) { return search(tree); }

Result<uint32_t> focusedSwayView()
{
    const QString socket = qEnvironmentVariable("SWAYSOCK");
    if (socket.isEmpty())
        return Error{QStringLiteral("this desktop does not tell applications which window has the focus; "
                                    "pick one with kestrum capture window")};
    const Result<QJsonObject> tree = readSwayTree(socket);
    if (!tree)
        return tree.error();
    if (const std::optional<uint32_t> view = focusedViewInSwayTree(*tree))
        return *view;
    return Error{QStringLiteral("no window has the focus")};
}

}  // namespace kestrum::platform::wayland
