// The whole application on the X rig: the real kestrum binary in a HOME of its
// own, driven from outside with xdotool; the clipboard read back with xclip and
// the screen with ImageMagick's import.

#include "host/interactive/area_geometry.h"
#include "platform/platform_factory.h"
#include "support/qt_wait.h"
#include "x11_rig.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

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

    static QPoint confirmButton(const platform::Screen& s, const QRect& area)
    {
        return rig::areaConfirmButton(s, area, host::CaptureMode::screenshot);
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

        // The window shows it (small enough to be shown unscaled; its corners are rounded).
        EXPECT_TRUE(contains(app.grab(), copied.copy(copied.rect().adjusted(8, 8, -8, -8))));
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
    EXPECT_TRUE(contains(app.grab(), copied.copy(copied.rect().adjusted(8, 8, -8, -8))));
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
    EXPECT_TRUE(contains(app.grab(), first.copy(first.rect().adjusted(8, 8, -8, -8))));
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

namespace {

// Where a Material icon of the tool bar is drawn: the best normalised match of
// the glyph's coverage against the window's darkness within band. Colour and
// language play no part, so the same search serves every theme and text.
QPoint findIcon(const QImage& shot0, char16_t glyph, int size, const QRect& band)
{
    QImage mask(size, size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        QFont font(QStringLiteral("Material Icons"));
        font.setPixelSize(size);
        font.setHintingPreference(QFont::PreferNoHinting);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(mask.rect(), Qt::AlignCenter, QString(QChar(glyph)));
    }
    const QImage shot = shot0.convertToFormat(QImage::Format_RGB32);
    std::vector<double> m(size * size);
    double mMean = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            mMean += m[y * size + x] = qAlpha(mask.pixel(x, y));
    mMean /= m.size();
    double best = -2;
    QPoint at;
    const QRect r = band.intersected(shot.rect().adjusted(0, 0, -size, -size));
    std::vector<double> d(size * size);
    for (int oy = r.top(); oy <= r.bottom(); ++oy) {
        for (int ox = r.left(); ox <= r.right(); ++ox) {
            double dMean = 0;
            for (int y = 0; y < size; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(oy + y)) + ox;
                for (int x = 0; x < size; ++x)
                    dMean += d[y * size + x] = 255 - qGray(line[x]);
            }
            dMean /= d.size();
            double num = 0, dd = 0, mm = 0;
            for (size_t i = 0; i < d.size(); ++i) {
                num += (d[i] - dMean) * (m[i] - mMean);
                dd += (d[i] - dMean) * (d[i] - dMean);
                mm += (m[i] - mMean) * (m[i] - mMean);
            }
            const double ncc = dd > 0 && mm > 0 ? num / std::sqrt(dd * mm) : -1;
            if (ncc > best) {
                best = ncc;
                at = QPoint(ox + size / 2, oy + size / 2);
            }
        }
    }
    return best > 0.8 ? at : QPoint(-1, -1);
}

// Where needle appears pixel for pixel in haystack, if it does.
std::optional<QPoint> locate(const QImage& haystack0, const QImage& needle0)
{
    const QImage haystack = haystack0.convertToFormat(QImage::Format_RGB32);
    const QImage needle = needle0.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y + needle.height() <= haystack.height(); ++y) {
        for (int x = 0; x + needle.width() <= haystack.width(); ++x) {
            if ((haystack.pixel(x, y) & 0xffffff) != (needle.pixel(0, 0) & 0xffffff))
                continue;
            if (rig::differingPixels(haystack.copy(x, y, needle.width(), needle.height()), needle) == 0)
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

constexpr char16_t kCropSquare = 0xe3c6;
constexpr char16_t kContentCopy = 0xe14d;
constexpr char16_t kSaveIcon = 0xe161;
constexpr char16_t kUndoIcon = 0xe166;
constexpr QRgb kAnnotationRed = 0xFFF44336;

}  // namespace

// The editor end to end: an area screenshot, a rectangle drawn on it with the
// tool bar's rectangle tool, copied (the clipboard holds the capture with the
// rectangle, at the capture's size), then undone and saved through the save
// panel (the file is the capture itself).
TEST_F(FlowOnRig, ARectangleDrawnOnTheScreenshotIsCopiedAndAnUndoneOneIsNotSaved)
{
    for (const auto& [language, country] : {std::pair{"en", "US"}, std::pair{"zh", "CN"}}) {
        SCOPED_TRACE(language);
        const platform::Screen& top = screen("Top");
        rig::PatternWindow pattern("Kestrum Flow Editor Pattern", rig::patternImage({700, 500}, 9),
                                   top.nativeGeometry.topLeft() + QPoint(50, 50));
        ASSERT_TRUE(pattern.waitShown());
        test::spin(300);
        pattern.freeze();
        Kestrum app("rectangle", language, country);
        ASSERT_TRUE(app.waitShown(onPrimary()));

        app.pressNew();
        ASSERT_TRUE(waitForOverlays());
        const QRect area(150, 120, 400, 250);
        const QPoint origin = top.nativeGeometry.topLeft();
        rig::drag(origin + area.topLeft(), origin + area.topLeft() + QPoint(area.width(), area.height()));
        test::spin(300);
        rig::click(confirmButton(top, area));
        const QImage captured = waitForClipboardImage();
        ASSERT_EQ(captured.size(), area.size());
        ASSERT_TRUE(waitForOverlaysGone());
        test::spin(500);

        // The image and the tool bar's buttons, found on the window itself.
        QImage shot = app.grab();
        // The shown image's corners are rounded: its inside is found, pixel for pixel.
        std::optional<QPoint> image = locate(shot, captured.copy(captured.rect().adjusted(8, 8, -8, -8)));
        ASSERT_TRUE(image);
        *image -= QPoint(8, 8);
        const QRect toolbar(0, 8, shot.width(), 48);
        const QPoint rectangleTool = findIcon(shot, kCropSquare, 16, toolbar);
        const QPoint undoTool = findIcon(shot, kUndoIcon, 16, toolbar);
        const QPoint copyButton = findIcon(shot, kContentCopy, 18, toolbar);
        const QPoint saveButton = findIcon(shot, kSaveIcon, 18, toolbar);
        for (const QPoint p : {rectangleTool, undoTool, copyButton, saveButton})
            ASSERT_GE(p.x(), 0) << "a tool bar button was not found";
        ASSERT_LT(undoTool.x(), rectangleTool.x());
        ASSERT_LT(rectangleTool.x(), saveButton.x());

        // The rectangle tool: selected (blue outline); a second press closes its options.
        app.clickAt(rectangleTool);
        ASSERT_TRUE(test::waitUntil([&] {
            return pixelsNear(app.grab(), 0xFF2196F3, QRect(rectangleTool - QPoint(17, 17), QSize(34, 34)), 8) > 40;
        }));
        test::spin(300);
        app.clickAt(rectangleTool);
        test::spin(500);

        // A rectangle over the shown image (shown unscaled: its pixels are the capture's).
        const QPoint from = *image + QPoint(100, 60);
        const QPoint to = *image + QPoint(300, 180);
        rig::drag(app.geometry().topLeft() + from, app.geometry().topLeft() + to, 16);
        test::spin(500);

        app.clickAt(copyButton);
        QImage copied;
        test::waitUntil(
            [&] {
                copied = clipboardPng();
                return !copied.isNull() && rig::differingPixels(copied, captured) > 0;
            },
            10000);
        ASSERT_EQ(copied.size(), captured.size());
        // Red on all four sides, the capture everywhere more than 4 pixels away from them.
        const QRect drawn(QPoint(100, 60), QPoint(300, 180));
        for (const QPoint p : {QPoint(100, 120), QPoint(300, 120), QPoint(200, 60), QPoint(200, 180)})
            EXPECT_EQ(copied.pixel(p), kAnnotationRed) << p.x() << "," << p.y();
        int away = 0;
        int red = 0;
        for (int y = 0; y < copied.height(); ++y)
            for (int x = 0; x < copied.width(); ++x) {
                const bool nearEdge = drawn.adjusted(-4, -4, 4, 4).contains(x, y) &&
                                      !drawn.adjusted(4, 4, -4, -4).contains(x, y);
                if (!nearEdge)
                    away += (copied.pixel(x, y) & 0xffffff) != (captured.pixel(x, y) & 0xffffff);
                else
                    red += copied.pixel(x, y) == kAnnotationRed;
            }
        EXPECT_EQ(away, 0);
        EXPECT_GT(red, 2 * (200 + 120) * 3);

        // Undo, then save through the panel: the file is the capture.
        app.clickAt(undoTool);
        test::spin(500);
        QTemporaryDir out;
        const QString path = out.filePath("annotated.png");
        app.clickAt(saveButton);
        ASSERT_TRUE(test::waitUntil([] { return !rig::visibleWindows("^Save Screenshot$").isEmpty(); }, 10000));
        test::spin(700);
        rig::key("ctrl+a");
        rig::run("xdotool", {"type", "--delay", "15", path});
        rig::key("Return");
        ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(path).size() > 0; }, 10000));
        test::spin(300);
        const QImage saved(path);
        ASSERT_EQ(saved.size(), captured.size());
        EXPECT_EQ(rig::differingPixels(saved, captured), 0);
        EXPECT_TRUE(app.running());
    }
}
