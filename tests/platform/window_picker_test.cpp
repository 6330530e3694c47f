#include "platform/wayland/wayland_window_picker.h"

#include <gtest/gtest.h>

namespace kestrum::platform::wayland {
namespace {

using Kind = WindowPicker::Kind;

TEST(WaylandWindowPicker, SwaysListOrTheDesktopsChooserByTheSessionOrTheForcedChoice)
{
    struct Case {
        const char* swaySocket;  // SWAYSOCK, empty for none
        const char* forced;      // KESTRUM_WINDOW_PICK, empty for none
        Kind screenshot;
        const char* reason;
    };
    const Case cases[] = {
        {"/run/user/1000/sway-ipc.sock", "", Kind::overlayList, ""},
        {"", "", Kind::desktopChooser, ""},
        {"/run/user/1000/sway-ipc.sock", "portal", Kind::desktopChooser, ""},
        {"", "sway", Kind::overlayList, ""},
        {"", "list", Kind::unavailable, "KESTRUM_WINDOW_PICK must be sway or portal, not 'list'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.swaySocket) + " / " + c.forced);
        QProcessEnvironment environment;
        if (*c.swaySocket)
            environment.insert(QStringLiteral("SWAYSOCK"), QString::fromLatin1(c.swaySocket));
        if (*c.forced)
            environment.insert(QStringLiteral("KESTRUM_WINDOW_PICK"), QString::fromLatin1(c.forced));
        const WaylandWindowPicker picker(environment);
        EXPECT_EQ(picker.kind(PickPurpose::screenshot), c.screenshot);
        EXPECT_EQ(picker.unavailableReason().toStdString(), c.reason);
        // Recordings pick on the overlays until they can take the desktop's stream.
        EXPECT_EQ(picker.kind(PickPurpose::recording), Kind::overlayList);
    }
}

}  // namespace
}  // namespace kestrum::platform::wayland
