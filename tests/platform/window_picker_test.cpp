/*
 * Runs WaylandWindowPicker against made-up environments and checks which way of picking a window
 * it reports for screenshots and for recordings, with the reason when there is none. Each case
 * gets its own environment, so the variables of the test run itself are not copied into it.
 */
#include "platform/wayland/picked_window_casts.h"
#include "platform/wayland/wayland_window_picker.h"

#include <gtest/gtest.h>

namespace kestrum::platform::wayland {
namespace {

using Kind = WindowPicker::Kind;

TEST(WaylandWindowPicker, SwaysListOrTheDesktopsChooserByTheSessionOrTheForcedChoice)
{
    // A forced sway gives overlays even with no socket set; an unknown word such as list makes
    // both purposes unavailable instead of falling back to the session.
    struct Case {
        const char* swaySocket;  // SWAYSOCK, empty for none
        const char* forced;      // KESTRUM_WINDOW_PICK, empty for none
        Kind screenshot;
        Kind recording;
        const char* reason;
    };
    // Recordings take the window's stream from the chooser, under sway too,
    // unless the overlays are forced.
    const Case cases[] = {
        {"/run/user/1000/sway-ipc.sock", "", Kind::overlayList, Kind::desktopChooser, ""},
        {"", "", Kind::desktopChooser, Kind::desktopChooser, ""},
        {"/run/user/1000/sway-ipc.sock", "portal", Kind::desktopChooser, Kind::desktopChooser, ""},
        {"", "sway", Kind::overlayList, Kind::overlayList, ""},
        {"", "list", Kind::unavailable, Kind::unavailable, "KESTRUM_WINDOW_PICK must be sway or portal, not 'list'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.swaySocket) + " / " + c.forced);
        QProcessEnvironment environment;
        // An empty string leaves the variable unset, rather than set to nothing.
        if (*c.swaySocket)
            environment.insert(QStringLiteral("SWAYSOCK"), QString::fromLatin1(c.swaySocket));
        if (*c.forced)
            environment.insert(QStringLiteral("KESTRUM_WINDOW_PICK"), QString::fromLatin1(c.forced));
        PickedWindowCasts casts;
        const WaylandWindowPicker picker(casts, environment);
        EXPECT_EQ(picker.kind(PickPurpose::screenshot), c.screenshot);
        EXPECT_EQ(picker.unavailableReason().toStdString(), c.reason);
        EXPECT_EQ(picker.kind(PickPurpose::recording), c.recording);
    }
}

}  // namespace
}  // namespace kestrum::platform::wayland
