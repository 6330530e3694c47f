// The real kestrum binary in a HOME of its own: the settings page is opened
// from the dashboard and used with the keyboard, a display screenshot is taken
// with automatic saving on, and a second start shows the same choices.

#include "support/qt_wait.h"
#include "x11_rig.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrum;
namespace rig = kestrum::test::rig;

namespace {

QRect windowGeometry(uint32_t id)
{
    QByteArray out;
    rig::run("xwininfo", {"-id", QString::number(id)}, &out);
    const auto number = [&](const char* label) {
        const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(QString::fromUtf8(out)).captured(1).toInt();
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")};
}

QImage grabWindow(uint32_t id)
{
    QByteArray png;
    rig::run("import", {"-silent", "-window", QString::number(id), "png:-"}, &png);
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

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

// The application, started (and restarted) in one HOME.
class Kestrum {
public:
    Kestrum()
    {
        const QString home = home_.path();
        for (const char* dir : {".config/Kestrum", ".local/share", ".cache", ".runtime"})
            QDir(home).mkpath(QString::fromLatin1(dir));
        QFile::setPermissions(home + "/.runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSettings prefs(preferencesFile(), QSettings::IniFormat);
        prefs.setValue("active_tab", "capture");
        prefs.setValue("capture_mode", "fullscreen");
        prefs.setValue("followSystemLocale", false);
        prefs.setValue("languageCode", "en");
        prefs.setValue("countryCode", "US");
        prefs.setValue("themeMode", "light");
    }
    ~Kestrum() { stop(); }

    QString home() const { return home_.path(); }
    QString preferencesFile() const { return home() + "/.config/Kestrum/Kestrum.conf"; }
    QVariant preference(const char* key) const { return QSettings(preferencesFile(), QSettings::IniFormat).value(key); }

    bool start(QPoint at)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home());
        env.insert("XDG_CONFIG_HOME", home() + "/.config");
        env.insert("XDG_DATA_HOME", home() + "/.local/share");
        env.insert("XDG_CACHE_HOME", home() + "/.cache");
        env.insert("XDG_RUNTIME_DIR", home() + "/.runtime");
        env.remove("QT_QPA_PLATFORM");
        env.remove("QT_SCALE_FACTOR");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(qEnvironmentVariable("KESTRUM_BINARY_DIR") + "/bin/kestrum", {});
        window_ = 0;
        if (!test::waitUntil(
                [&] {
                    const QList<uint32_t> ids = rig::visibleWindows("^Kestrum$");
                    window_ = ids.isEmpty() ? 0 : ids.first();
                    return window_ != 0;
                },
                15000))
            return false;
        rig::run("xdotool", {"windowmove", QString::number(window_), QString::number(at.x()), QString::number(at.y())});
        return test::waitUntil([&] { return (geometry().topLeft() - at).manhattanLength() < 80; }) && settle();
    }
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    QRect geometry() const { return windowGeometry(window_); }
    QImage grab() const { return grabWindow(window_); }
    // Waits until two pictures of the window taken a moment apart agree (animations are over).
    bool settle() const
    {
        QImage last = grab();
        return test::waitUntil(
            [&] {
                test::spin(250);
                const QImage now = grab();
                const bool still = changed(last, now) == 0.0;
                last = now;
                return still;
            },
            10000);
    }
    void clickAt(QPoint local) const { rig::click(geometry().topLeft() + local); }
    // The tool bar's settings button sits at the right end of its row.
    void openSettings() const { clickAt(QPoint(geometry().width() - 36, 32)); }
    void pressNew() const { clickAt(QPoint(30, 32)); }
    void keys(const QStringList& names) const
    {
        for (const QString& name : names) {
            rig::key(name);
            test::spin(120);
        }
    }
    QColor backgroundColour() const { return grab().pixelColor(4, geometry().height() - 4); }

private:
    QTemporaryDir home_;
    QProcess process_;
    uint32_t window_ = 0;
};

QRect screenGeometry(const char* name)
{
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->name() == QLatin1String(name))
            return screen->geometry();
    ADD_FAILURE() << "no screen " << name;
    return {};
}

QStringList screenshotsIn(const QString& folder)
{
    return QDir(folder).entryList({"screenshot_*.png"}, QDir::Files);
}

}  // namespace

TEST(SettingsOnRig, ChoicesMadeOnThePageTakeEffectAndSurviveARestart)
{
    const QPoint onPrimary = screenGeometry("Prim").topLeft() + QPoint(80, 60);
    Kestrum app;
    ASSERT_TRUE(app.start(onPrimary));
    const QColor lightBackground = app.backgroundColour();

    const QImage dashboard = app.grab();
    app.openSettings();
    ASSERT_TRUE(test::waitUntil([&] { return changed(dashboard, app.grab()) > 0.05; }, 10000));
    ASSERT_TRUE(app.settle());

    // Back button, then the language list: 简体中文, then English again.
    app.keys({"Tab", "Tab", "space", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(test::waitUntil([&] { return app.preference("countryCode") == "CN"; }));
    EXPECT_EQ(app.preference("languageCode"), "zh");
    EXPECT_EQ(app.preference("followSystemLocale").toString(), "false");
    app.keys({"space", "Down", "Down", "Return"});
    ASSERT_TRUE(test::waitUntil([&] { return app.preference("countryCode") == "US"; }));

    // The theme list: dark, at once.
    app.keys({"Tab", "space", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(test::waitUntil([&] { return app.preference("themeMode") == "dark"; }));
    EXPECT_TRUE(test::waitUntil([&] { return app.backgroundColour().lightness() < 60; }))
        << app.backgroundColour().name().toStdString();

    // Past the always-on clipboard switch to automatic saving of screenshots.
    app.keys({"Tab", "Tab", "space"});
    ASSERT_TRUE(test::waitUntil([&] { return app.preference("auto_save_screenshot").toString() == "true"; }));
    ASSERT_TRUE(app.settle());
    const QImage settings = app.grab();
    app.keys({"Escape"});
    ASSERT_TRUE(test::waitUntil([&] { return changed(settings, app.grab()) > 0.05; }));
    ASSERT_TRUE(app.settle());

    // A display screenshot of the Top monitor lands in the resolved folder.
    const QString folder = app.home() + "/Downloads/Kestrum";
    EXPECT_TRUE(screenshotsIn(folder).isEmpty());
    app.pressNew();
    ASSERT_TRUE(test::waitUntil([] { return !rig::visibleWindows("Overlay").isEmpty(); }, 10000));
    test::spin(500);
    const QRect top = screenGeometry("Top");
    rig::click(top.center());
    ASSERT_TRUE(test::waitUntil([&] { return !screenshotsIn(folder).isEmpty(); }, 15000)) << folder.toStdString();
    const QImage saved(folder + "/" + screenshotsIn(folder).first());
    EXPECT_EQ(saved.size(), top.size());
    ASSERT_TRUE(test::waitUntil([] { return rig::visibleWindows("Overlay").isEmpty(); }, 10000));

    // A second start shows the same choices.
    app.stop();
    ASSERT_TRUE(app.start(onPrimary));
    EXPECT_TRUE(test::waitUntil([&] { return app.backgroundColour().lightness() < 60; }))
        << app.backgroundColour().name().toStdString();
    EXPECT_NE(app.backgroundColour(), lightBackground);
    EXPECT_EQ(app.preference("themeMode"), "dark");
    EXPECT_EQ(app.preference("languageCode"), "en");
    EXPECT_EQ(app.preference("auto_save_screenshot").toString(), "true");
}
