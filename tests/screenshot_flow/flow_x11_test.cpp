// The whole application on the X rig: the real kestrum binary in a HOME of its
// own, driven from outside with xdotool; the clipboard read back with xclip and
// the screen with ImageMagick's import.

#include "host/interactive/area_geometry.h"
#include "platform/platform.h"
#include "support/qt_wait.h"
#include "x11_rig.h"

#include <QDebug>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace kestrum;
namespace rig = kestrum::test::rig;

namespace {

const QRgb kSuccessGreen = 0xFF16A34A;
const QRgb kFailureRed = 0xFFDC2626;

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

QStringList clipboardTargets()
{
    QByteArray out;
    if (rig::run("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"}, &out) != 0)
        return {};
    return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
}

QImage clipboardPng()
{
    QByteArray png;
    if (rig::run("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}, &png) != 0)
        return {};
    return QImage::fromData(png, "PNG");
}

int pixelsNear(const QImage& image, QRgb colour, const QRect& within, int tolerance = 3)
{
    int count = 0;
    const QRect r = within.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = line[x];
            if (std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
                std::abs(qBlue(p) - qBlue(colour)) <= tolerance)
                ++count;
        }
    }
    return count;
}

// Whether needle appears pixel for pixel somewhere in haystack.
bool contains(const QImage& haystack0, const QImage& needle0)
{
    const QImage haystack = haystack0.convertToFormat(QImage::Format_RGB32);
    const QImage needle = needle0.convertToFormat(QImage::Format_RGB32);
    const auto pixel = [](const QImage& i, int x, int y) {
        return reinterpret_cast<const QRgb*>(i.constScanLine(y))[x] & 0xffffff;
    };
    for (int y = 0; y + needle.height() <= haystack.height(); ++y) {
        for (int x = 0; x + needle.width() <= haystack.width(); ++x) {
            if (pixel(haystack, x, y) != pixel(needle, 0, 0) ||
                pixel(haystack, x + needle.width() - 1, y + needle.height() - 1) !=
                    pixel(needle, needle.width() - 1, needle.height() - 1))
                continue;
            if (rig::differingPixels(haystack.copy(x, y, needle.width(), needle.height()), needle) == 0)
                return true;
        }
    }
    return false;
}

// The application in a HOME of its own, with its preferences written before it starts.
class Kestrum {
public:
    // home: a HOME that outlives this run (another run's preferences), else a fresh one.
    Kestrum(const QString& captureMode, const QString& language, const QString& country, QString home = {})
    {
        if (home.isEmpty())
            home = home_.path();
        for (const char* dir : {".config/Kestrum", ".local/share", ".cache", ".runtime"})
            QDir(home).mkpath(QString::fromLatin1(dir));
        QFile::setPermissions(home + "/.runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            QSettings prefs(home + "/.config/Kestrum/Kestrum.conf", QSettings::IniFormat);
            prefs.setValue("active_tab", "capture");
            prefs.setValue("capture_mode", captureMode);
            prefs.setValue("followSystemLocale", false);
            prefs.setValue("languageCode", language);
            prefs.setValue("countryCode", country);
            prefs.setValue("themeMode", "light");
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
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(qEnvironmentVariable("KESTRUM_BINARY_DIR") + "/bin/kestrum", {});
    }
    ~Kestrum()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Waits for the main window, moves it to the given place (the other
    // monitors stay free for what the tests capture) and lets it settle.
    bool waitShown(QPoint at)
    {
        if (!waitMapped())
            return false;
        rig::run("xdotool", {"windowmove", QString::number(window_), QString::number(at.x()), QString::number(at.y())});
        const bool moved = test::waitUntil([&] { return (geometry().topLeft() - at).manhattanLength() < 80; });
        test::spin(1000);
        return moved;
    }
    // Waits for the main window where it opened by itself.
    bool waitMapped()
    {
        return test::waitUntil(
            [&] {
                const QList<uint32_t> ids = rig::visibleWindows("^Kestrum$");
                window_ = ids.isEmpty() ? 0 : ids.first();
                return window_ != 0 && geometry().width() > 0;
            },
            15000);
    }
    uint32_t window() const { return window_; }
    QRect geometry() const { return windowGeometry(window_); }
    QImage grab() const { return grabWindow(window_); }
    // A click at a point of the window's own coordinates.
    void clickAt(QPoint local) const { rig::click(geometry().topLeft() + local); }
    // The tool bar's main button: its left end, which every language's text leaves room for.
    void pressNew() const { clickAt(QPoint(30, 32)); }
    bool running() const { return process_.state() == QProcess::Running; }
    bool waitExited() { return test::waitUntil([&] { return process_.state() == QProcess::NotRunning; }, 10000); }

private:
    QTemporaryDir home_;
    QProcess process_;
    uint32_t window_ = 0;
};

bool waitForOverlays()
{
    const bool shown = test::waitUntil([] { return !rig::visibleWindows("Overlay").isEmpty(); }, 10000);
    // The overlays take the keyboard and paint once they are mapped.
    test::spin(500);
    return shown;
}

bool waitForOverlaysGone()
{
    return test::waitUntil([] { return rig::visibleWindows("Overlay").isEmpty(); }, 10000);
}

class FlowOnRig : public ::testing::Test {
protected:
    void SetUp() override { screens = platform::sharedPlatform()->screens().screens(); }

    const platform::Screen& screen(const char* name) const
    {
        for (const platform::Screen& s : screens) {
            if (s.name == QLatin1String(name))
                return s;
        }
        static platform::Screen none;
        ADD_FAILURE() << "no screen " << name;
        return none;
    }

    // Where the main window goes: on the primary monitor, which no test captures.
    QPoint onPrimary() const { return screen("Prim").nativeGeometry.topLeft() + QPoint(80, 60); }

    // Centre of the confirm button of the area tool bar drawn for a rectangle
    // given in the monitor's own top-down pixels (scale 1).
    static QPoint confirmButton(const platform::Screen& s, const QRect& area)
    {
        using namespace host::area;
        const double H = s.nativeGeometry.height();
        const QRectF bottomUp(area.x(), H - area.bottom() - 1, area.width(), area.height());
        const QRectF bar = toolbarFrame(bottomUp, QSizeF(s.nativeGeometry.size()), host::CaptureMode::screenshot);
        double x = 0;
        for (const ToolbarButtonLayout& b : toolbarButtons(host::CaptureMode::screenshot)) {
            if (b.action == ToolbarAction::confirm)
                x = b.x;
        }
        const double top = H - bar.y() - bar.height();
        return s.nativeGeometry.topLeft() +
               QPoint(int(bar.x() + x + kButtonSize / 2), int(top + kToolbarPadding + kButtonSize / 2));
    }

    // The clipboard image once the application has put one there.
    static QImage waitForClipboardImage()
    {
        QImage image;
        test::waitUntil(
            [&] {
                if (!clipboardTargets().contains("image/png"))
                    return false;
                image = clipboardPng();
                return !image.isNull();
            },
            10000);
        return image;
    }

    // Waits until the window shows a notice of that colour.
    static bool showsNotice(const Kestrum& app, QRgb colour)
    {
        return test::waitUntil(
            [&] {
                const QImage shot = app.grab();
                return pixelsNear(shot, colour, QRect(0, shot.height() - 160, shot.width(), 160)) > 400;
            },
            5000);
    }

    platform::ScreenList screens;
};

}  // namespace

TEST_F(FlowOnRig, AnAreaLandsOnTheClipboardAndInTheWindow)
{
    for (const auto& [language, country] : {std::pair{"en", "US"}, std::pair{"zh", "CN"}}) {
        SCOPED_TRACE(language);
        const platform::Screen& top = screen("Top");
        rig::PatternWindow pattern("Kestrum Flow Area Pattern", rig::patternImage({700, 500}, 7),
                                   top.nativeGeometry.topLeft() + QPoint(50, 50));
        ASSERT_TRUE(pattern.waitShown());
        test::spin(300);
        pattern.freeze();
        Kestrum app("rectangle", language, country);
        ASSERT_TRUE(app.waitShown(onPrimary()));

        app.pressNew();
        ASSERT_TRUE(waitForOverlays());
        const QRect area(150, 120, 400, 250);  // in the Top monitor's pixels
        const QPoint origin = top.nativeGeometry.topLeft();
        rig::drag(origin + area.topLeft(), origin + area.topLeft() + QPoint(area.width(), area.height()));
        test::spin(300);
        rig::click(confirmButton(top, area));

        const QImage copied = waitForClipboardImage();
        ASSERT_FALSE(copied.isNull());
        // A green notice, for a few seconds from now on.
        EXPECT_TRUE(showsNotice(app, kSuccessGreen));
        ASSERT_TRUE(waitForOverlaysGone());
        ASSERT_EQ(copied.size(), area.size());
        const QImage independent = rig::grabRoot(area.translated(origin));
        EXPECT_EQ(rig::differingPixels(copied, independent), 0);

        // The window shows it (small enough to be shown unscaled).
        EXPECT_TRUE(contains(app.grab(), copied));
        EXPECT_TRUE(app.running());
    }
}

TEST_F(FlowOnRig, ADisplayPickCopiesTheWholeMonitor)
{
    const platform::Screen& top = screen("Top");
    // The monitor filled with one colour, so the scaled-down copy in the window is easy to recognise.
    QImage fill(top.nativeGeometry.size() - QSize(0, 60), QImage::Format_RGB32);
    fill.fill(QColor(0xE0, 0x70, 0x10));
    rig::PatternWindow cover("Kestrum Flow Display Cover", fill, top.nativeGeometry.topLeft());
    ASSERT_TRUE(cover.waitShown());
    test::spin(300);
    cover.freeze();
    Kestrum app("fullscreen", "en", "US");
    ASSERT_TRUE(app.waitShown(onPrimary()));

    app.pressNew();
    ASSERT_TRUE(waitForOverlays());
    const QPoint pick = top.nativeGeometry.topLeft() + QPoint(640, 700);
    rig::click(pick);

    const QImage copied = waitForClipboardImage();
    ASSERT_FALSE(copied.isNull());
    // The notice shows for a few seconds from now on.
    EXPECT_TRUE(showsNotice(app, kSuccessGreen));
    ASSERT_TRUE(waitForOverlaysGone());
    ASSERT_EQ(copied.size(), top.nativeGeometry.size());
    const QImage independent = rig::grabRoot(top.nativeGeometry);
    // Pixel for pixel: the pointer that picked is not part of the picture.
    EXPECT_EQ(rig::differingPixels(copied, independent), 0);

    const QImage shot = app.grab();
    EXPECT_GT(pixelsNear(shot, qRgb(0xE0, 0x70, 0x10), shot.rect(), 2), 100000);
}

TEST_F(FlowOnRig, AWindowPickCopiesThatWindowAlone)
{
    const platform::Screen& left = screen("Left");
    const QImage image = rig::patternImage({420, 300}, 8);
    rig::PatternWindow pattern("Kestrum Flow Window Pattern", image, left.nativeGeometry.topLeft() + QPoint(300, 200));
    ASSERT_TRUE(pattern.waitShown());
    test::spin(300);
    pattern.freeze();
    Kestrum app("window", "en", "US");
    ASSERT_TRUE(app.waitShown(onPrimary()));

    app.pressNew();
    ASSERT_TRUE(waitForOverlays());
    const QRect client = windowGeometry(pattern.windowId());
    const QPoint pick = client.topLeft() + QPoint(30, 250);
    rig::click(pick);

    const QImage copied = waitForClipboardImage();
    ASSERT_FALSE(copied.isNull());
    EXPECT_TRUE(showsNotice(app, kSuccessGreen));
    ASSERT_EQ(copied.size(), image.size());
    EXPECT_EQ(rig::differingPixels(copied, image), 0);
    EXPECT_TRUE(contains(app.grab(), copied));
}

TEST_F(FlowOnRig, EscapeEndsTheScreenshotQuietlyAndKeepsTheImageShown)
{
    const platform::Screen& top = screen("Top");
    rig::PatternWindow pattern("Kestrum Flow Escape Pattern", rig::patternImage({600, 400}, 9),
                               top.nativeGeometry.topLeft() + QPoint(40, 40));
    ASSERT_TRUE(pattern.waitShown());
    test::spin(300);
    pattern.freeze();
    Kestrum app("rectangle", "en", "US");
    ASSERT_TRUE(app.waitShown(onPrimary()));

    app.pressNew();
    ASSERT_TRUE(waitForOverlays());
    const QRect area(100, 100, 300, 200);
    const QPoint origin = top.nativeGeometry.topLeft();
    rig::drag(origin + area.topLeft(), origin + area.topLeft() + QPoint(area.width(), area.height()));
    test::spin(300);
    rig::click(confirmButton(top, area));
    const QImage first = waitForClipboardImage();
    ASSERT_FALSE(first.isNull());
    ASSERT_TRUE(waitForOverlaysGone());
    ASSERT_TRUE(showsNotice(app, kSuccessGreen));

    app.pressNew();
    ASSERT_TRUE(waitForOverlays());
    rig::key("Escape");
    ASSERT_TRUE(waitForOverlaysGone());

    // A cancel is the user's choice, not a failure.
    EXPECT_FALSE(showsNotice(app, kFailureRed));
    EXPECT_TRUE(contains(app.grab(), first));
    EXPECT_EQ(rig::differingPixels(clipboardPng(), first), 0);
}

TEST_F(FlowOnRig, AnAreaDraggedOntoAnotherMonitorStaysOnItsOwn)
{
    const platform::Screen& prim = screen("Prim");
    const QPoint origin = prim.nativeGeometry.topLeft();
    rig::PatternWindow pattern("Kestrum Flow Edge Pattern", rig::patternImage({700, 500}, 5), origin);
    ASSERT_TRUE(pattern.waitShown());
    test::spin(300);
    pattern.freeze();
    Kestrum app("rectangle", "en", "US");
    ASSERT_TRUE(app.waitShown(screen("Top").nativeGeometry.topLeft() + QPoint(40, 40)));

    app.pressNew();
    ASSERT_TRUE(waitForOverlays());
    // From Prim far into Left and past Prim's top: the frame stops at Prim's
    // corner, and a frame that narrow still gets its whole tool bar on Prim.
    rig::drag(origin + QPoint(60, 300), origin - QPoint(400, 200));
    test::spin(300);
    const QRect clamped(0, 0, 60, 300);
    rig::click(confirmButton(prim, clamped));

    const QImage copied = waitForClipboardImage();
    ASSERT_FALSE(copied.isNull());
    ASSERT_TRUE(waitForOverlaysGone());
    ASSERT_EQ(copied.size(), clamped.size());
    EXPECT_EQ(rig::differingPixels(copied, rig::grabRoot(clamped.translated(origin))), 0);
}

TEST_F(FlowOnRig, ClosingTheMainWindowDuringASelectionQuits)
{
    Kestrum app("rectangle", "en", "US");
    ASSERT_TRUE(app.waitShown(onPrimary()));
    app.pressNew();
    ASSERT_TRUE(waitForOverlays());

    rig::closeWindow(app.window());

    EXPECT_TRUE(app.waitExited());
    EXPECT_TRUE(waitForOverlaysGone());
}

TEST_F(FlowOnRig, TheWindowOpensOnThePointersMonitorAndReturnsWhereItWasClosed)
{
    constexpr int kTitleBar = 30;  // the window manager's frame above the client area
    const platform::Screen& left = screen("Left");
    const platform::Screen& top = screen("Top");
    QTemporaryDir home;
    rig::moveTo(left.nativeGeometry.center());
    QRect moved;
    {
        Kestrum app("rectangle", "en", "US", home.path());
        ASSERT_TRUE(app.waitMapped());
        test::spin(500);
        const QRect opened = app.geometry();
        EXPECT_TRUE(left.nativeGeometry.contains(opened.adjusted(0, -kTitleBar, 0, 0))) << opened.x() << "," << opened.y();
        EXPECT_LT((opened.center() - left.nativeGeometry.center()).manhattanLength(), 80);

        const QPoint target = top.nativeGeometry.topLeft() + QPoint(30, 60);
        rig::run("xdotool", {"windowmove", QString::number(app.window()), QString::number(target.x()),
                             QString::number(target.y())});
        ASSERT_TRUE(test::waitUntil([&] { return (app.geometry().topLeft() - target).manhattanLength() < 80; }));
        test::spin(300);
        moved = app.geometry();
        rig::closeWindow(app.window());
        ASSERT_TRUE(app.waitExited());
    }
    // Back where it was closed, pointer or not.
    Kestrum again("rectangle", "en", "US", home.path());
    ASSERT_TRUE(again.waitMapped());
    test::spin(500);
    EXPECT_LT((again.geometry().topLeft() - moved.topLeft()).manhattanLength(), 8)
        << again.geometry().x() << "," << again.geometry().y() << " vs " << moved.x() << "," << moved.y();
    EXPECT_EQ(again.geometry().size(), moved.size());
}
