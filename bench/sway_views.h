#pragma once

#include "platform/result.h"

#include <QJsonObject>
#include <QString>

namespace kestrum::bench {

// What sway shows of one process's windows.
struct SwayViewsOf {
    int views = 0;  // mapped anywhere, scratchpad included
    int fullScreenOutputs = 0;  // outputs that show one of them full screen, covering the output
};

// Read from sway's layout tree (GET_TREE).
SwayViewsOf swayViewsOf(const QJsonObject& tree, qint64 pid);

// Asks the sway of $SWAYSOCK.
platform::Result<SwayViewsOf> swayViewsOf(qint64 pid);

}  // namespace kestrum::bench
