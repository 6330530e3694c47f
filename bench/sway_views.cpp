#include "sway_views.h"

#include "platform/wayland/sway_tree.h"

#include <QJsonArray>
#include <QRect>
#include <QSet>

namespace kestrum::bench {

namespace {

QRect rectOf(const QJsonObject& node)
{
    const QJsonObject r = node.value(QLatin1String("rect")).toObject();
    return {r.value(QLatin1String("x")).toInt(), r.value(QLatin1String("y")).toInt(),
            r.value(QLatin1String("width")).toInt(), r.value(QLatin1String("height")).toInt()};
}

void walk(const QJsonObject& node, qint64 pid, const QString& output, const QRect& outputRect, SwayViewsOf& found,
          QSet<QString>& covered)
{
    QString here = output;
    QRect hereRect = outputRect;
    if (node.value(QLatin1String("type")).toString() == QLatin1String("output")) {
        here = node.value(QLatin1String("name")).toString();
        hereRect = rectOf(node);
    }
    if (node.value(QLatin1String("pid")).toInteger(-1) == pid) {
        ++found.views;
        // The scratchpad's output "__i3" is no screen.
        if (node.value(QLatin1String("fullscreen_mode")).toInt() == 1 && node.value(QLatin1String("visible")).toBool()
            && rectOf(node) == hereRect && !here.startsWith(QLatin1String("__")))
            covered.insert(here);
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray())
            walk(child.toObject(), pid, here, hereRect, found, covered);
    }
}

}  // namespace

SwayViewsOf swayViewsOf(const QJsonObject& tree, qint64 pid)
{
    SwayViewsOf found;
    QSet<QString> covered;
    walk(tree, pid, QString(), QRect(), found, covered);
    found.fullScreenOutputs = int(covered.size());
    return found;
}

platform::Result<SwayViewsOf> swayViewsOf(qint64 pid)
{
    auto tree = platform::wayland::readSwayTree(qEnvironmentVariable("SWAYSOCK"));
    if (!tree)
        return tree.error();
    return swayViewsOf(*tree, pid);
}

}  // namespace kestrum::bench
