// The real kestrum binary in a HOME of its own: the settings page is opened
// from the dashboard and used with the keyboard, a display screenshot is taken
// with automatic saving on, and a second start shows the same choices.

#include "support/qt_wait.h"
#include "support/rig/kestrum_session.h"
#include "support/rig/main_window.h"
#include "support/rig/overlay_probe.h"
#include "support/rig/rig_screens.h"
#include "support/rig/x11_rig.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kestrum;
namespace rig = kestrum::test::rig;
using test::KestrumProcess;
using test::KestrumSession;

namespace {

// Share of the sampled pixels that differ between two pictures of the window.
double changed(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    int differing = 0, total = 0;
    for (int y = 0; y < a.height(); y += 7)
        for (int x = 0; x < a.width(); x += 7, ++total)
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return double(differing) / total;
}

// The application, started (and restarted) in one session, on the capture
// tab in display mode, and its main window.
class App {
public:
    App() { session_.setPreference("capture_mode", "fullscreen"); }

    QString home() const { return session_.home(); }
    QVariant preference(const char* key) const { return session_.preference(key); }

    bool start(QPoint at)
    {
        process_ = &session_.start();
        window_ = {};
        return window_.waitShown() && window_.moveTo(at) && settle();
    }
    void stop()
    {
        if (process_)
            process_->stop();
        // Its window goes with it, before the next start looks for one.
        test::waitUntil([] { return rig::mainWindows().isEmpty(); }, rig::kTimeoutMs);
    }

    QRect geometry() const { return window_.geometry(); }
    QImage grab() const { return window_.grab(); }
    // Waits until the window is still (animations are over).
    bool settle() const { return window_.waitSettled(); }
    // The tool bar's settings button sits at the right end of its row.
    void openSettings() const { window_.clickAt(QPoint(geometry().width() - 36, 32)); }
    void pressNew() const { window_.pressMainButton(); }
    // The keys in this order, as the window takes them one after another.
    void keys(const QStringList& names) const
    {
        for (const QString& name : names)
            rig::key(name);
    }
    QColor backgroundColour() const { return grab().pixelColor(4, geometry().height() - 4); }

private:
    KestrumSession session_;
    KestrumProcess* process_ = nullptr;
    rig::MainWindow window_;
};

QStringList screenshotsIn(const QString& folder)
{
    return QDir(folder).entryList({"screenshot_*.png"}, QDir::Files);
}

}  // namespace

TEST(SettingsOnRig, ChoicesMadeOnThePageTakeEffectAndSurviveARestart)
{
    const QPoint onPrimary = rig::screen("Prim").nativeGeometry.topLeft() + QPoint(80, 60);
    App app;
    ASSERT_TRUE(app.start(onPrimary));
    const QColor lightBackground = app.backgroundColour();

    const QImage dashboard = app.grab();
    app.openSettings();
    ASSERT_TRUE(test::waitUntil([&] { return changed(dashboard, app.grab()) > 0.05; }, rig::kTimeoutMs));
    ASSERT_TRUE(app.settle());

    // Back button, then the language list: 简体中文, then English again.
    app.keys({"Tab", "Tab", "space", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(test::waitUntil([&] { return app.preference("countryCode") == "CN"; }, rig::kTimeoutMs));
    EXPECT_EQ(app.preference("languageCode"), "zh");
    EXPECT_EQ(app.preference("followSystemLocale").toString(), "false");
    app.keys({"space", "Down", "Down", "Return"});
    ASSERT_TRUE(test::waitUntil([&] { return app.preference("countryCode") == "US"; }, rig::kTimeoutMs));

    // The theme list: dark, at once.
    app.keys({"Tab", "space", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(test::waitUntil([&] { return app.preference("themeMode") == "dark"; }, rig::kTimeoutMs));
    EXPECT_TRUE(test::waitUntil([&] { return app.backgroundColour().lightness() < 60; }, rig::kTimeoutMs))
        << app.backgroundColour().name().toStdString();

    // Past the always-on clipboard switch to automatic saving of screenshots.
    app.keys({"Tab", "Tab", "space"});
    ASSERT_TRUE(test::waitUntil([&] { return app.preference("auto_save_screenshot").toString() == "true"; }, rig::kTimeoutMs));
    ASSERT_TRUE(app.settle());
    const QImage settings = app.grab();
    app.keys({"Escape"});
    ASSERT_TRUE(test::waitUntil([&] { return changed(settings, app.grab()) > 0.05; }, rig::kTimeoutMs));
    ASSERT_TRUE(app.settle());

    // A display screenshot of the Top monitor lands in the resolved folder.
    const QString folder = app.home() + "/Downloads/Kestrum";
    EXPECT_TRUE(screenshotsIn(folder).isEmpty());
    app.pressNew();
    ASSERT_TRUE(test::waitForAppOverlays(3));
    const QRect top = rig::screen("Top").nativeGeometry;
    rig::click(top.center());
    // Read once the whole file is there.
    ASSERT_TRUE(test::waitUntil(
        [&] { return !screenshotsIn(folder).isEmpty() && !QImage(folder + "/" + screenshotsIn(folder).first()).isNull(); },
        rig::kTimeoutMs))
        << folder.toStdString();
    const QImage saved(folder + "/" + screenshotsIn(folder).first());
    EXPECT_EQ(saved.size(), top.size());
    ASSERT_TRUE(test::waitForAppOverlaysGone());

    // A second start shows the same choices.
    app.stop();
    ASSERT_TRUE(app.start(onPrimary));
    EXPECT_TRUE(test::waitUntil([&] { return app.backgroundColour().lightness() < 60; }, rig::kTimeoutMs))
        << app.backgroundColour().name().toStdString();
    EXPECT_NE(app.backgroundColour(), lightBackground);
    EXPECT_EQ(app.preference("themeMode"), "dark");
    EXPECT_EQ(app.preference("languageCode"), "en");
    EXPECT_EQ(app.preference("auto_save_screenshot").toString(), "true");
}
