#pragma once

#include "platform/result.h"

#include <QHash>
#include <QJsonObject>
#include <QRect>
#include <QString>

namespace kestrum::bench {

// Whose windows to look for: a process, or every window of an app id.
struct ViewOwner {
    qint64 pid = -1;
    QString appId;
};

// What sway shows of someone's windows.
struct SwayViews {
    int views = 0;  // mapped anywhere, scratchpad included
    int fullScreenOutputs = 0;  // outputs that show one of them full screen, covering the output
    QHash<QString, QRect> outputs;  // every output's rectangle in layout points, by name
};

// Read from sway's layout tree (GET_TREE).
SwayViews swayViewsOf(const QJsonObject& tree, const ViewOwner& owner);

// Asks the sway of $SWAYSOCK.
platform::Result<SwayViews> swayViewsOf(const ViewOwner& owner);

}  // namespace kestrum::bench
