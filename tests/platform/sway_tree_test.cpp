// Windows read from sway's layout tree: stacking, visibility, client areas
// inside borders, owners, and frames relative to the primary output.

#include "platform/wayland/sway_tree.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kestrum::platform;
using namespace kestrum::platform::wayland;

namespace {

// Two outputs, as sway 1.7 writes them (workspaces say nothing of being
// shown: their output names its current one); the primary (HEADLESS-1) at
// layout 100,50. Its workspace shows
// a tiled terminal with a 2-point border and two floating windows, the image
// viewer raised last; a hidden workspace holds an editor; the second output
// shows a full-screen player.
const char* kTree = R"({
  "id": 1, "type": "root", "rect": {"x": 100, "y": 50, "width": 2560, "height": 1080},
  "nodes": [
    {"id": 3, "type": "output", "name": "HEADLESS-1", "current_workspace": "1", "rect": {"x": 100, "y": 50, "width": 1920, "height": 1080},
     "nodes": [
       {"id": 4, "type": "workspace", "name": "1",
        "rect": {"x": 100, "y": 50, "width": 1920, "height": 1080},
        "nodes": [
          {"id": 10, "type": "con", "name": "Terminal", "app_id": "foot", "pid": 501, "visible": true,
           "rect": {"x": 100, "y": 50, "width": 1920, "height": 1080},
           "window_rect": {"x": 2, "y": 2, "width": 1916, "height": 1076}, "nodes": [], "floating_nodes": []}
        ],
        "floating_nodes": [
          {"id": 11, "type": "floating_con", "name": "Calculator", "app_id": "calc", "pid": 502, "visible": true,
           "rect": {"x": 300, "y": 250, "width": 400, "height": 300},
           "window_rect": {"x": 0, "y": 0, "width": 400, "height": 300}, "nodes": [], "floating_nodes": []},
          {"id": 12, "type": "floating_con", "name": "Picture", "app_id": "viewer", "pid": 503, "visible": true,
           "rect": {"x": 500, "y": 350, "width": 640, "height": 480},
           "window_rect": {"x": 0, "y": 0, "width": 640, "height": 480}, "nodes": [], "floating_nodes": []}
        ]},
       {"id": 5, "type": "workspace", "name": "2",
        "rect": {"x": 100, "y": 50, "width": 1920, "height": 1080},
        "nodes": [
          {"id": 13, "type": "con", "name": "Editor", "app_id": "editor", "pid": 504, "visible": false,
           "rect": {"x": 100, "y": 50, "width": 1920, "height": 1080},
           "window_rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}, "nodes": [], "floating_nodes": []}
        ], "floating_nodes": []}
     ]},
    {"id": 6, "type": "output", "name": "HEADLESS-2", "current_workspace": "3", "rect": {"x": 2020, "y": 50, "width": 640, "height": 360},
     "nodes": [
       {"id": 7, "type": "workspace", "name": "3",
        "rect": {"x": 2020, "y": 50, "width": 640, "height": 360},
        "nodes": [
          {"id": 14, "type": "con", "name": "Film", "app_id": "player", "pid": 505, "visible": true,
           "fullscreen_mode": 1, "rect": {"x": 2020, "y": 50, "width": 640, "height": 360},
           "window_rect": {"x": 0, "y": 0, "width": 640, "height": 360}, "nodes": [], "floating_nodes": []}
        ], "floating_nodes": []}
     ]}
  ]
})";

}  // namespace

// The list is flat and ordered from the top: root, outputs and workspaces yield no entries, only
// the five con and floating_con leaves do. Reading the tree backwards alone would give 14, 13, 12,
// 11, 10; the hidden editor, 13, has to come after the visible windows, so it moves to the end.
TEST(SwayTree, WindowsComeTopmostFirstWithTheirClientAreasAndOwners)
{
    // The output name picks the origin: the rect of HEADLESS-1 starts at 100,50, and that is
    // subtracted from each frame.
    const auto windows = windowsFromSwayTree(QJsonDocument::fromJson(kTree).object(), QStringLiteral("HEADLESS-1"));
    // The loop below indexes expected by the windows' count, so a longer list must stop the test
    // here.
    ASSERT_EQ(windows.size(), 5u);

    struct Expected {
        uint32_t id;
        const char* title;
        QRectF frame;
        bool onScreen;
        const char* app;
        int64_t pid;
    };
    // A frame is the node's rect moved by its window_rect, less the origin. For the terminal that
    // is 100 + 2 − 100 = 2 across and 50 + 2 − 50 = 2 down, with the size taken from window_rect,
    // 1916×1076. The film on the second output lands at 2020 − 100 = 1920, right where the primary
    // ends.
    const Expected expected[] = {
        {14, "Film", {1920, 0, 640, 360}, true, "player", 505},
        {12, "Picture", {400, 300, 640, 480}, true, "viewer", 503},
        {11, "Calculator", {200, 200, 400, 300}, true, "calc", 502},
        {10, "Terminal", {2, 2, 1916, 1076}, true, "foot", 501},
        {13, "Editor", {0, 0, 1920, 1080}, false, "editor", 504},
    };
    for (size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(windows[i].windowId, expected[i].id);
        EXPECT_EQ(windows[i].title, QString::fromLatin1(expected[i].title));
        EXPECT_EQ(windows[i].frame, expected[i].frame);
        // False only for the editor: its node has visible set to false, and its workspace 2 is not
        // the output's current_workspace.
        EXPECT_EQ(windows[i].onScreen, expected[i].onScreen);
        // Ends the test before the dereferences below if an owner is missing.
        ASSERT_TRUE(windows[i].owner.has_value());
        // The owner's identifier is the node's app_id, and its process the node's pid.
        EXPECT_EQ(windows[i].owner->identifier, QString::fromLatin1(expected[i].app));
        EXPECT_EQ(windows[i].owner->processId, expected[i].pid);
    }
}

TEST(SwayTree, AnUnreachableSocketIsAClearError)
{
    // No running sway is needed: the path is meant not to exist, so connecting must fail and come
    // back as an error result.
    const auto tree = readSwayTree(QStringLiteral("/nonexistent/sway-ipc.sock"), 1000);
    ASSERT_FALSE(tree.ok());
    // Only a fragment is compared, which leaves the rest of the message free to change.
    EXPECT_TRUE(tree.error().message.contains(QStringLiteral("sway's IPC socket"))) << tree.error().message.toStdString();
}
