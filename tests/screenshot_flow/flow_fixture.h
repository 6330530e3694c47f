/*
 * Runs the whole application window against fake hosts. SetUp resets the test home, stores a fixed
 * locale and primes the hosts; a test may add replies before it calls start(), which builds the
 * window and waits until startup has finished. dashboard(), state() and notice() go through the
 * window, so they need start() first.
 */
#pragma once

#include "app_spine/permissions_host.h"
#include "app_spine/test_home.h"
#include "core/services/preference_keys.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/dashboard/notices/notice_bar.h"
#include "my_app.h"
#include "support/fake_host.h"
#include "support/qt_wait.h"

#include <QBuffer>
#include <QImage>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace kestrum::test {

inline QByteArray pngOf(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline void storeLocale(const char* language, const char* country)
{
    QSettings settings;
    // Otherwise the language of the machine running the tests could decide the texts they compare.
    settings.setValue(app::prefs::followSystemLocale, false);
    settings.setValue(app::prefs::languageCode, language);
    settings.setValue(app::prefs::countryCode, country);
    settings.sync();
}

// The main window's root with the services it has in the application, and
// fake hosts on the permissions, screen capture and clipboard channels.
class FlowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestHome::reset();
        storeLocale("en", "US");
        // Calls that earlier tests left on their way to the host.
        ASSERT_TRUE(waitUntil([] { return channel::Messenger::instance().pendingCallCount() == 0; }));
        // Comes after the wait, as a late call could still arrive once the host was cleared.
        permissions.host.clear();
        clipboard.reply(QStringLiteral("copyImageToClipboard"), true);
    }
    void TearDown() override
    {
        // The window goes first, so what it stores while closing is wiped as well.
        app.reset();
        TestHome::reset();
    }
    // The default matches the locale stored in SetUp. A test that stores another must pass it
    // here, or the first wait fails.
    void start(app::AppLocale locale = app::AppLocale::enUS())
    {
        app = std::make_unique<app::MyApp>();
        app->resize(1100, 700);
        app->show();
        ASSERT_TRUE(waitUntil([&] { return app->appLocale() == locale; }));
        ASSERT_TRUE(waitUntil([&] { return app->dashboard()->isStartupFinished(); }));
    }
    app::DashboardScreen& dashboard() { return *app->dashboard(); }
    app::DashboardState& state() { return dashboard().state(); }
    const std::optional<app::Notice>& notice() { return app->noticeBar()->current(); }

    PermissionsHost permissions;
    FakeHost capture{QStringLiteral("screen_capture_kit_plugin")};
    FakeHost clipboard{QStringLiteral("com.kestrum.clipboard/methods")};
    // Declared last and so destroyed first, before the hosts it may call.
    std::unique_ptr<app::MyApp> app;
};

}  // namespace kestrum::test
