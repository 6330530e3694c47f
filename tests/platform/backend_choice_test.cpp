#include "platform/session.h"

#include <gtest/gtest.h>

namespace kestrum::platform {
namespace {

QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> values)
{
    QProcessEnvironment env;
    for (const auto& [name, value] : values)
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return env;
}

TEST(BackendChoice, FollowsTheSessionAndTheForcingVariable)
{
    const struct {
        const char* name;
        QProcessEnvironment env;
        std::optional<Backend> backend;
        const char* reasonOrError;
        bool warns;
        int exitCode;
    } cases[] = {
        {"x11 session", environment({{"DISPLAY", ":90"}}), Backend::X11, "DISPLAY=:90 is set, WAYLAND_DISPLAY is not",
         false, 0},
        // XWayland would see only X11 windows: a Wayland session runs on Wayland.
        {"wayland session with XWayland", environment({{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":0"}}),
         Backend::Wayland, "WAYLAND_DISPLAY=wayland-1 is set", false, 0},
        {"wayland session without XWayland", environment({{"WAYLAND_DISPLAY", "wayland-1"}}), Backend::Wayland,
         "WAYLAND_DISPLAY=wayland-1 is set", false, 0},
        {"forced wayland", environment({{"KESTRUM_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-1"}}),
         Backend::Wayland, "forced by KESTRUM_PLATFORM=wayland", false, 0},
        {"forced x11", environment({{"KESTRUM_PLATFORM", "x11"}, {"DISPLAY", ":90"}}), Backend::X11,
         "forced by KESTRUM_PLATFORM=x11", false, 0},
        {"forced x11 in a wayland session",
         environment({{"KESTRUM_PLATFORM", "x11"}, {"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-1"}}), Backend::X11,
         "forced by KESTRUM_PLATFORM=x11", true, 0},
        {"forced x11 without a display", environment({{"KESTRUM_PLATFORM", "x11"}}), std::nullopt,
         "KESTRUM_PLATFORM=x11, but DISPLAY is not set.", false, 1},
        {"forced wayland without a display", environment({{"KESTRUM_PLATFORM", "wayland"}, {"DISPLAY", ":90"}}),
         std::nullopt, "KESTRUM_PLATFORM=wayland, but WAYLAND_DISPLAY is not set.", false, 1},
        {"forced something else", environment({{"KESTRUM_PLATFORM", "mir"}, {"DISPLAY", ":90"}}), std::nullopt,
         "KESTRUM_PLATFORM must be x11 or wayland, not 'mir'", false, 2},
        {"no display", environment({}), std::nullopt,
         "no display: neither WAYLAND_DISPLAY nor DISPLAY is set. Start Kestrum inside a graphical session.", false,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BackendChoice choice = chooseBackend(c.env);
        EXPECT_EQ(choice.backend, c.backend);
        EXPECT_EQ((choice.backend ? choice.reason : choice.error).toStdString(), c.reasonOrError);
        EXPECT_EQ(!choice.warning.isEmpty(), c.warns);
        EXPECT_EQ(choice.exitCode, c.exitCode);
    }
}

}  // namespace
}  // namespace kestrum::platform
