// The real kestrum binary on the X rig while another program has the focus:
// the global combinations reach it, the in-app ones do not.

#include "platform/platform_factory.h"
#include "support/qt_wait.h"
#include "x11_rig.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrum;
namespace rig = kestrum::test::rig;

namespace {

// The application in a HOME of its own; its log is kept for the test to read.
class KestrumProcess {
public:
    explicit KestrumProcess(const QMap<QString, QVariant>& preferences)
    {
        const QString home = home_.path();
        for (const char* dir : {".config/Kestrum", ".local/share", ".cache", ".runtime"})
            QDir(home).mkpath(QString::fromLatin1(dir));
        QFile::setPermissions(home + "/.runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            QSettings prefs(configFile(), QSettings::IniFormat);
            for (auto it = preferences.begin(); it != preferences.end(); ++it)
                prefs.setValue(it.key(), it.value());
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", home + "/.runtime");
        env.remove("QT_QPA_PLATFORM");
        env.remove("QT_SCALE_FACTOR");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process_, &QProcess::readyRead, [this] { log_ += process_.readAll(); });
        process_.start(qEnvironmentVariable("KESTRUM_BINARY_DIR") + "/bin/kestrum", {});
    }
    ~KestrumProcess()
    {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
        std::fputs(log_.constData(), stderr);
    }

    QString configFile() const { return home_.path() + "/.config/Kestrum/Kestrum.conf"; }
    bool logged(const char* line) const { return log_.contains(line); }
    bool waitLogged(const char* line) const
    {
        return test::waitUntil([&] { return logged(line); }, 60000);
    }
    // The first capture of pattern's first group in the log so far.
    QString captured(const char* pattern) const
    {
        return QRegularExpression(QString::fromLatin1(pattern)).match(QString::fromUtf8(log_)).captured(1);
    }

private:
    QTemporaryDir home_;
    QProcess process_;
    QByteArray log_;
};

QImage clipboardPng()
{
    QByteArray png;
    if (rig::run("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}, &png) != 0)
        return {};
    return QImage::fromData(png, "PNG");
}

const platform::Screen* screenNamed(const platform::ScreenList& screens, const char* name)
{
    for (const platform::Screen& s : screens) {
        if (s.name == QLatin1String(name))
            return &s;
    }
    return nullptr;
}

}  // namespace

TEST(HotkeysOnRig, ADisplayScreenshotFromAnotherProgramAndNoUndoForIt)
{
    const platform::ScreenList screens = platform::sharedPlatform()->screens().screens();
    const platform::Screen* top = screenNamed(screens, "Top");
    const platform::Screen* left = screenNamed(screens, "Left");
    ASSERT_TRUE(top && left);
    rig::run("xclip", {"-selection", "clipboard", "/dev/null"});

    KestrumProcess app({{"active_tab", "record"},
                        {"capture_mode", "rectangle"},
                        {"followSystemLocale", false},
                        {"languageCode", "en"},
                        {"countryCode", "US"}});
    ASSERT_TRUE(app.waitLogged("HotkeyService: All hotkeys registered successfully"));

    // Another program takes the focus.
    rig::PatternWindow other("Kestrum Hotkey Other Program", rig::patternImage({400, 300}, 3),
                             left->nativeGeometry.topLeft() + QPoint(100, 100));
    ASSERT_TRUE(other.waitShown());
    rig::run("xdotool", {"windowactivate", "--sync", QString::number(other.windowId())});

    rig::key("ctrl+z");
    rig::key("super+shift+1");
    ASSERT_TRUE(app.waitLogged("HotkeyService: Fullscreen screenshot triggered"));
    EXPECT_FALSE(app.logged("HotkeyService: Undo triggered"));

    ASSERT_TRUE(test::waitUntil([] { return !rig::visibleWindows("Overlay").isEmpty(); }, 60000));
    // The overlays take the pointer once they are mapped and painted.
    ASSERT_TRUE(test::waitUntil([] { return rig::visibleWindows("Overlay").size() >= 3; }, 60000));
    rig::moveTo(top->nativeGeometry.center());
    rig::click(top->nativeGeometry.center());

    QImage image;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            image = clipboardPng();
            return !image.isNull();
        },
        60000));
    EXPECT_EQ(image.size(), top->nativeGeometry.size());

    // The switch to the capture tab in full-screen mode was stored.
    QSettings prefs(app.configFile(), QSettings::IniFormat);
    EXPECT_EQ(prefs.value("active_tab").toString(), "capture");
    EXPECT_EQ(prefs.value("capture_mode").toString(), "fullscreen");
}

TEST(HotkeysOnRig, ADisplayRecordingStartedAndStoppedFromAnotherProgram)
{
    const platform::ScreenList screens = platform::sharedPlatform()->screens().screens();
    const platform::Screen* top = screenNamed(screens, "Top");
    const platform::Screen* left = screenNamed(screens, "Left");
    ASSERT_TRUE(top && left);

    KestrumProcess app({{"active_tab", "capture"},
                        {"recording_mode", "rectangle"},
                        {"followSystemLocale", false},
                        {"languageCode", "en"},
                        {"countryCode", "US"}});
    ASSERT_TRUE(app.waitLogged("HotkeyService: All hotkeys registered successfully"));

    rig::PatternWindow other("Kestrum Hotkey Other Program", rig::patternImage({400, 300}, 5),
                             left->nativeGeometry.topLeft() + QPoint(100, 100));
    ASSERT_TRUE(other.waitShown());
    rig::run("xdotool", {"windowactivate", "--sync", QString::number(other.windowId())});

    rig::key("super+shift+f");
    ASSERT_TRUE(app.waitLogged("HotkeyService: Fullscreen recording triggered"));
    ASSERT_TRUE(test::waitUntil([] { return rig::visibleWindows("Overlay").size() >= 3; }, 60000));
    rig::moveTo(top->nativeGeometry.center());
    rig::click(top->nativeGeometry.center());
    ASSERT_TRUE(app.waitLogged("High-quality recording started successfully"));
    ASSERT_TRUE(test::waitUntil([] { return rig::visibleWindows("Overlay").isEmpty(); }, 60000));

    // The focus went back to the other program; the stop combination still arrives.
    rig::run("xdotool", {"windowactivate", "--sync", QString::number(other.windowId())});
    rig::key("super+shift+e");
    ASSERT_TRUE(app.waitLogged("HotkeyService: Stop recording triggered"));
    ASSERT_TRUE(app.waitLogged("Recording saved: "));
    const QString path = app.captured("Recording saved: (.*) \\(\\d+ bytes\\)");
    ASSERT_FALSE(path.isEmpty());
    // The player shows the recording of the Top monitor.
    EXPECT_TRUE(app.waitLogged(qPrintable("CapturedVideoDisplay: Loaded " + path)));
    QByteArray size;
    rig::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                         "csv=s=x:p=0", path},
             &size);
    EXPECT_EQ(size.trimmed(), QByteArray::number(top->nativeGeometry.width()) + "x" +
                                  QByteArray::number(top->nativeGeometry.height()));

    QSettings prefs(app.configFile(), QSettings::IniFormat);
    EXPECT_EQ(prefs.value("active_tab").toString(), "record");
    EXPECT_EQ(prefs.value("recording_mode").toString(), "fullscreen");
}
