// The session's registrar inside the Wayland rig, whose portal has no
// GlobalShortcuts: unavailable, with the reason, said once by the service.
#include "support/log_capture.h"
#include "core/services/hotkey_service.h"
#include "platform/hotkeys/unavailable_hotkey_registrar.h"
#include "platform/session.h"
#include "support/qt_wait.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace kestrum::test {
namespace {

TEST(WaylandHotkeys, TheDesktopOffersNoGlobalKeysAndTheServiceSaysSoOnce)
{
    // Both backend checks are fatal, since the expected reason and log line hold only for a
    // session without global keys.
    ASSERT_EQ(QGuiApplication::platformName(), "wayland");
    ASSERT_EQ(platform::sessionBackend(), platform::Backend::Wayland);
    const auto registrar = platform::sharedHotkeyRegistrar();
    const QString reason = QString::fromLatin1(platform::UnavailableHotkeyRegistrar::kNoGlobalShortcuts);
    EXPECT_FALSE(registrar->availability().global);
    EXPECT_EQ(registrar->availability().reason, reason);

    app::HotkeyService service(registrar);
    EXPECT_FALSE(service.globalHotkeysAvailable());
    // Capturing starts only after the registrar and the service have been queried, so the count
    // below covers what initialize() logs.
    LogCapture log;
    runTask(service.initialize());
    // Comparing with exactly 1 fails for a missing line as well as for a repeated one.
    EXPECT_EQ(log.lines().count("HotkeyService: global hotkeys unavailable: " + reason), 1)
        << log.lines().join('\n').toStdString();
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.startsWith("HotkeyService: Error initializing hotkeys")) << line.toStdString();
    // Disposal comes after the log checks, so nothing it logs can enter them.
    runTask(service.dispose());
}

}  // namespace
}  // namespace kestrum::test
