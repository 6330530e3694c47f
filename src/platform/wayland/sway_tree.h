#pragma once

#include "platform/content.h"
#include "platform/result.h"
#include "platform/screens.h"

#include <QJsonObject>
#include <QPoint>
#include <QString>

#include <vector>

namespace kestrum::platform::wayland {

// The windows of sway's layout tree (its IPC GET_TREE answer), topmost first:
// full-screen views, then floating ones (the latest raised first), then tiled
// ones; on-screen when their workspace is visible. Frames are the client
// areas in top-left global points: layout points less the position of the
// primary output (the layout's own origin when the tree has no output of
// that name). The window id is sway's container id; the owner is the app id
// and process.
std::vector<ShareableWindow> windowsFromSwayTree(const QJsonObject& tree, const QString& primaryOutput);

// The windows of the sway Kestrum runs under ($SWAYSOCK), as above with the
// screens' primary output; none under another compositor.
Result<std::vector<ShareableWindow>> swayWindows(const ScreenList& screens);

// Asks the sway at socketPath ($SWAYSOCK) for its layout tree. Blocks at most
// timeoutMs.
Result<QJsonObject> readSwayTree(const QString& socketPath, int timeoutMs = 5000);

}  // namespace kestrum::platform::wayland
