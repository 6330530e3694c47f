/*
 * Counts an owner's windows in sway's layout tree and the outputs they cover full screen. walk()
 * descends from the root, passing down the name of the output it is in and collecting into one
 * SwayViews and one set. One overload works on a given tree, the other reads it from sway first.
 */
#include "sway_views.h"

#include "platform/wayland/sway_tree.h"

#include <QJsonArray>
#include <QSet>

namespace kestrum::bench {

namespace {

QRect rectOf(const QJsonObject& node)
{
    const QJsonObject r = node.value(QLatin1String("rect")).toObject();
    return {r.value(QLatin1String("x")).toInt(), r.value(QLatin1String("y")).toInt(),
            r.value(QLatin1String("width")).toInt(), r.value(QLatin1String("height")).toInt()};
}

// A negative pid and an empty app id each match everything; when both are given, both have to fit.
bool owns(const ViewOwner& owner, const QJsonObject& node)
{
    if (owner.pid >= 0 && node.value(QLatin1String("pid")).toInteger(-1) != owner.pid)
        return false;
    if (!owner.appId.isEmpty() && node.value(QLatin1String("app_id")).toString() != owner.appId)
        return false;
    return node.contains(QLatin1String("pid"));  // views only: containers carry no process
}

void walk(const QJsonObject& node, const ViewOwner& owner, const QString& output, SwayViews& found,
          QSet<QString>& covered)
{
    QString here = output;
    if (node.value(QLatin1String("type")).toString() == QLatin1String("output")) {
        here = node.value(QLatin1String("name")).toString();
        // The scratchpad's output "__i3" is no screen.
        if (!here.startsWith(QLatin1String("__")))
            found.outputs.insert(here, rectOf(node));
    }
    if (owns(owner, node)) {
        ++found.views;
        // The output's rectangle is already stored, as an output is visited before its children.
        // The set counts an output once, however many such views it has.
        if (node.value(QLatin1String("fullscreen_mode")).toInt() == 1 && node.value(QLatin1String("visible")).toBool()
            && found.outputs.contains(here) && rectOf(node) == found.outputs.value(here))
            covered.insert(here);
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray())
            walk(child.toObject(), owner, here, found, covered);
    }
}

}  // namespace

SwayViews swayViewsOf(const QJsonObject& tree, const ViewOwner& owner)
{
    SwayViews found;
    QSet<QString> covered;
    walk(tree, owner, QString(), found, covered);
    found.fullScreenOutputs = int(covered.size());
    return found;
}

platform::Result<SwayViews> swayViewsOf(const ViewOwner& owner)
{
    // A failed read is returned as an error, so it cannot be mistaken for zero views.
    auto tree = platform::wayland::readSwayTree(qEnvironmentVariable("SWAYSOCK"));
    if (!tree)
        return tree.error();
    return swayViewsOf(*tree, owner);
}

}  // namespace kestrum::bench
