// The whole application on the X rig: the real kestrum binary in a HOME of its
// own, driven from outside with xdotool; the clipboard read back with xclip and
// the screen with ImageMagick's import.

#include "host/interactive/area_geometry.h"
#include "platform/platform_factory.h"
#include "support/qt_wait.h"
#include "support/rig/kestrum_session.h"
#include "support/rig/main_window.h"
#include "support/rig/overlay_probe.h"
#include "support/rig/rig_clipboard.h"
#include "support/rig/rig_screens.h"
#include "support/rig/x11_rig.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using namespace kestrum;
namespace rig = kestrum::test::rig;
using rig::clipboardPng;
using rig::waitForClipboardImage;
using test::KestrumProcess;
using test::KestrumSession;
using test::waitForAppOverlays;
using test::waitForAppOverlaysGone;

namespace {

const QRgb kSuccessGreen = 0xFF16A34A;
const QRgb kFailureRed = 0xFFDC2626;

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

// The application started in a session of its own, and its main window.
struct App {
    KestrumProcess& process;
    rig::MainWindow window;

    bool running() const { return process.running(); }
    bool waitExited() { return process.waitFinished(rig::kTimeoutMs); }
};

class FlowOnRig : public ::testing::Test {
protected:
    // Starts Kestrum in the session with that capture mode and language.
    static App start(KestrumSession& session, const QString& captureMode, const QString& language = "en",
                     const QString& country = "US")
    {
        session.setPreference("capture_mode", captureMode);
        session.setPreference("languageCode", language);
        session.setPreference("countryCode", country);
        return App{session.start(), {}};
    }

    // Waits for the main window, moves it to the given place (the other
    // monitors stay free for what the tests capture) and waits until it is still.
    static bool show(App& app, QPoint at)
    {
        return app.window.waitShown() && app.window.moveTo(at) && app.window.waitSettled();
    }

    // Where the main window goes: on the primary monitor, which no test captures.
    static QPoint onPrimary() { return rig::screen("Prim").nativeGeometry.topLeft() + QPoint(80, 60); }

    static QPoint confirmButton(const platform::Screen& s, const QRect& area)
    {
        return rig::areaConfirmButton(s, area, host::CaptureMode::screenshot);
    }

    static bool dragArea(const platform::Screen& s, const QRect& area)
    {
        return rig::dragArea(s, area, host::CaptureMode::screenshot);
    }

    // The notice the application reports, then its colour on the window.
    static bool showsNotice(App& app, const char* kind, QRgb colour)
    {
        return app.process.waitForLine(QStringLiteral("NoticeBar: %1 notice: ").arg(kind)).has_value() &&
               test::waitUntil(
                   [&] {
                       const QImage shot = app.window.grab();
                       return pixelsNear(shot, colour, QRect(0, shot.height() - 160, shot.width(), 160)) > 400;
                   },
                   rig::kTimeoutMs);
    }
};

}  // namespace

TEST_F(FlowOnRig, AnAreaLandsOnTheClipboardAndInTheWindow)
{
    for (const auto& [language, country] : {std::pair{"en", "US"}, std::pair{"zh", "CN"}}) {
        SCOPED_TRACE(language);
        const platform::Screen& top = rig::screen("Top");
        rig::PatternWindow pattern("Kestrum Flow Area Pattern", rig::patternImage({700, 500}, 7),
                                   top.nativeGeometry.topLeft() + QPoint(50, 50));
        ASSERT_TRUE(pattern.waitPainted());
        pattern.freeze();
        KestrumSession session;
        App app = start(session, "rectangle", language, country);
        ASSERT_TRUE(show(app, onPrimary()));

        app.window.pressMainButton();
        ASSERT_TRUE(waitForAppOverlays(3));
        const QRect area(150, 120, 400, 250);  // in the Top monitor's pixels
        const QPoint origin = top.nativeGeometry.topLeft();
        ASSERT_TRUE(dragArea(top, area));
        rig::click(confirmButton(top, area));

        const QImage copied = waitForClipboardImage();
        ASSERT_FALSE(copied.isNull());
        // A green notice, for a few seconds from now on.
        EXPECT_TRUE(showsNotice(app, "success", kSuccessGreen));
        ASSERT_TRUE(waitForAppOverlaysGone());
        ASSERT_EQ(copied.size(), area.size());
        EXPECT_EQ(rig::differingFromScreen(copied, area.translated(origin)), 0);

        // The window shows it (small enough to be shown unscaled; its corners are rounded).
        EXPECT_TRUE(contains(app.window.grab(), copied.copy(copied.rect().adjusted(8, 8, -8, -8))));
        EXPECT_TRUE(app.running());
    }
}

TEST_F(FlowOnRig, ADisplayPickCopiesTheWholeMonitor)
{
    const platform::Screen& top = rig::screen("Top");
    // The monitor filled with one colour, so the scaled-down copy in the window is easy to recognise.
    QImage fill(top.nativeGeometry.size() - QSize(0, 60), QImage::Format_RGB32);
    fill.fill(QColor(0xE0, 0x70, 0x10));
    rig::PatternWindow cover("Kestrum Flow Display Cover", fill, top.nativeGeometry.topLeft());
    ASSERT_TRUE(cover.waitPainted());
    cover.freeze();
    KestrumSession session;
    App app = start(session, "fullscreen");
    ASSERT_TRUE(show(app, onPrimary()));

    app.window.pressMainButton();
    ASSERT_TRUE(waitForAppOverlays(3));
    const QPoint pick = top.nativeGeometry.topLeft() + QPoint(640, 700);
    rig::click(pick);

    const QImage copied = waitForClipboardImage();
    ASSERT_FALSE(copied.isNull());
    // The notice shows for a few seconds from now on.
    EXPECT_TRUE(showsNotice(app, "success", kSuccessGreen));
    ASSERT_TRUE(waitForAppOverlaysGone());
    ASSERT_EQ(copied.size(), top.nativeGeometry.size());
    // Pixel for pixel: the pointer that picked is not part of the picture.
    EXPECT_EQ(rig::differingFromScreen(copied, top.nativeGeometry), 0);

    const QImage shot = app.window.grab();
    EXPECT_GT(pixelsNear(shot, qRgb(0xE0, 0x70, 0x10), shot.rect(), 2), 100000);
}

TEST_F(FlowOnRig, AWindowPickCopiesThatWindowAlone)
{
    const platform::Screen& left = rig::screen("Left");
    const QImage image = rig::patternImage({420, 300}, 8);
    rig::PatternWindow pattern("Kestrum Flow Window Pattern", image, left.nativeGeometry.topLeft() + QPoint(300, 200));
    ASSERT_TRUE(pattern.waitPainted());
    pattern.freeze();
    KestrumSession session;
    App app = start(session, "window");
    ASSERT_TRUE(show(app, onPrimary()));

    app.window.pressMainButton();
    ASSERT_TRUE(waitForAppOverlays());
    const QRect client = rig::windowGeometry(pattern.windowId());
    const QPoint pick = client.topLeft() + QPoint(30, 250);
    rig::click(pick);

    const QImage copied = waitForClipboardImage();
    ASSERT_FALSE(copied.isNull());
    EXPECT_TRUE(showsNotice(app, "success", kSuccessGreen));
    ASSERT_EQ(copied.size(), image.size());
    EXPECT_EQ(rig::differingPixels(copied, image), 0);
    EXPECT_TRUE(contains(app.window.grab(), copied.copy(copied.rect().adjusted(8, 8, -8, -8))));
}

TEST_F(FlowOnRig, EscapeEndsTheScreenshotQuietlyAndKeepsTheImageShown)
{
    const platform::Screen& top = rig::screen("Top");
    rig::PatternWindow pattern("Kestrum Flow Escape Pattern", rig::patternImage({600, 400}, 9),
                               top.nativeGeometry.topLeft() + QPoint(40, 40));
    ASSERT_TRUE(pattern.waitPainted());
    pattern.freeze();
    KestrumSession session;
    App app = start(session, "rectangle");
    ASSERT_TRUE(show(app, onPrimary()));

    app.window.pressMainButton();
    ASSERT_TRUE(waitForAppOverlays(3));
    const QRect area(100, 100, 300, 200);
    ASSERT_TRUE(dragArea(top, area));
    rig::click(confirmButton(top, area));
    const QImage first = waitForClipboardImage();
    ASSERT_FALSE(first.isNull());
    ASSERT_TRUE(waitForAppOverlaysGone());
    ASSERT_TRUE(showsNotice(app, "success", kSuccessGreen));

    app.process.forgetLog();
    app.window.pressMainButton();
    ASSERT_TRUE(waitForAppOverlays(3));
    rig::key("Escape");
    ASSERT_TRUE(waitForAppOverlaysGone());
    ASSERT_TRUE(app.process.waitForLine("ScreenshotService: Interactive area capture cancelled"));

    // A cancel is the user's choice, not a failure. Any notice for it comes
    // before the next selection starts, so that start is waited for.
    app.process.forgetLog();
    app.window.pressMainButton();
    ASSERT_TRUE(app.process.waitForLine("ScreenshotService: Starting interactive area capture"));
    ASSERT_TRUE(waitForAppOverlays(3));
    rig::key("Escape");
    ASSERT_TRUE(waitForAppOverlaysGone());
    EXPECT_FALSE(app.process.logged("NoticeBar: failure notice: "));
    const QImage shot = app.window.grab();
    EXPECT_LE(pixelsNear(shot, kFailureRed, QRect(0, shot.height() - 160, shot.width(), 160)), 400);
    EXPECT_TRUE(contains(shot, first.copy(first.rect().adjusted(8, 8, -8, -8))));
    EXPECT_EQ(rig::differingPixels(clipboardPng(), first), 0);
}

TEST_F(FlowOnRig, AnAreaDraggedOntoAnotherMonitorStaysOnItsOwn)
{
    const platform::Screen& prim = rig::screen("Prim");
    const QPoint origin = prim.nativeGeometry.topLeft();
    rig::PatternWindow pattern("Kestrum Flow Edge Pattern", rig::patternImage({700, 500}, 5), origin);
    ASSERT_TRUE(pattern.waitPainted());
    pattern.freeze();
    KestrumSession session;
    App app = start(session, "rectangle");
    ASSERT_TRUE(show(app, rig::screen("Top").nativeGeometry.topLeft() + QPoint(40, 40)));

    app.window.pressMainButton();
    ASSERT_TRUE(waitForAppOverlays(3));
    // From Prim far into Left and past Prim's top: the frame stops at Prim's
    // corner, and a frame that narrow still gets its whole tool bar on Prim.
    const QRect clamped(0, 0, 60, 300);
    ASSERT_TRUE(rig::dragArea(prim, origin + QPoint(60, 300), origin - QPoint(400, 200), clamped,
                              host::CaptureMode::screenshot));
    rig::click(confirmButton(prim, clamped));

    const QImage copied = waitForClipboardImage();
    ASSERT_FALSE(copied.isNull());
    ASSERT_TRUE(waitForAppOverlaysGone());
    ASSERT_EQ(copied.size(), clamped.size());
    EXPECT_EQ(rig::differingFromScreen(copied, clamped.translated(origin)), 0);
}

TEST_F(FlowOnRig, ClosingTheMainWindowDuringASelectionQuits)
{
    KestrumSession session;
    App app = start(session, "rectangle");
    ASSERT_TRUE(show(app, onPrimary()));
    app.window.pressMainButton();
    ASSERT_TRUE(waitForAppOverlays(3));

    app.window.close();

    EXPECT_TRUE(app.waitExited());
    EXPECT_TRUE(waitForAppOverlaysGone());
}

TEST_F(FlowOnRig, TheWindowOpensOnThePointersMonitorAndReturnsWhereItWasClosed)
{
    constexpr int kTitleBar = 30;  // the window manager's frame above the client area
    const platform::Screen& left = rig::screen("Left");
    const platform::Screen& top = rig::screen("Top");
    KestrumSession session;
    rig::moveTo(left.nativeGeometry.center());
    QRect moved;
    {
        App app = start(session, "rectangle");
        ASSERT_TRUE(app.window.waitShown());
        const QRect opened = app.window.geometry();
        EXPECT_TRUE(left.nativeGeometry.contains(opened.adjusted(0, -kTitleBar, 0, 0))) << opened.x() << "," << opened.y();
        EXPECT_LT((opened.center() - left.nativeGeometry.center()).manhattanLength(), 80);

        ASSERT_TRUE(app.window.moveTo(top.nativeGeometry.topLeft() + QPoint(30, 60)));
        moved = app.window.geometry();
        app.window.close();
        ASSERT_TRUE(app.waitExited());
        ASSERT_TRUE(test::waitUntil([] { return rig::mainWindows().isEmpty(); }, rig::kTimeoutMs));
    }
    // Back where it was closed, pointer or not.
    App again = start(session, "rectangle");
    ASSERT_TRUE(again.window.waitShown());
    const QRect reopened = again.window.geometry();
    EXPECT_LT((reopened.topLeft() - moved.topLeft()).manhattanLength(), 8)
        << reopened.x() << "," << reopened.y() << " vs " << moved.x() << "," << moved.y();
    EXPECT_EQ(reopened.size(), moved.size());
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
    // The save panel is titled in the window's language.
    const struct {
        const char* language;
        const char* country;
        const char* panelTitle;
    } languages[] = {{"en", "US", "^Save Screenshot$"}, {"zh", "CN", "^保存截图$"}};
    for (const auto& [language, country, panelTitle] : languages) {
        SCOPED_TRACE(language);
        const platform::Screen& top = rig::screen("Top");
        rig::PatternWindow pattern("Kestrum Flow Editor Pattern", rig::patternImage({700, 500}, 9),
                                   top.nativeGeometry.topLeft() + QPoint(50, 50));
        ASSERT_TRUE(pattern.waitPainted());
        pattern.freeze();
        KestrumSession session;
        App app = start(session, "rectangle", language, country);
        ASSERT_TRUE(show(app, onPrimary()));

        app.window.pressMainButton();
        ASSERT_TRUE(waitForAppOverlays(3));
        const QRect area(150, 120, 400, 250);
        ASSERT_TRUE(dragArea(top, area));
        rig::click(confirmButton(top, area));
        const QImage captured = waitForClipboardImage();
        ASSERT_EQ(captured.size(), area.size());
        ASSERT_TRUE(waitForAppOverlaysGone());

        // The image and the tool bar's buttons, found on the window itself
        // once it shows them. The shown image's corners are rounded: its
        // inside is found, pixel for pixel.
        QImage shot;
        std::optional<QPoint> image;
        const QRect toolbar(0, 8, app.window.geometry().width(), 48);
        QPoint rectangleTool, undoTool, copyButton, saveButton;
        test::waitUntil(
            [&] {
                shot = app.window.grab();
                image = locate(shot, captured.copy(captured.rect().adjusted(8, 8, -8, -8)));
                rectangleTool = findIcon(shot, kCropSquare, 16, toolbar);
                undoTool = findIcon(shot, kUndoIcon, 16, toolbar);
                copyButton = findIcon(shot, kContentCopy, 18, toolbar);
                saveButton = findIcon(shot, kSaveIcon, 18, toolbar);
                return image && rectangleTool.x() >= 0 && undoTool.x() >= 0 && copyButton.x() >= 0 &&
                       saveButton.x() >= 0;
            },
            rig::kTimeoutMs);
        ASSERT_TRUE(image);
        *image -= QPoint(8, 8);
        for (const QPoint p : {rectangleTool, undoTool, copyButton, saveButton})
            ASSERT_GE(p.x(), 0) << "a tool bar button was not found";
        ASSERT_LT(undoTool.x(), rectangleTool.x());
        ASSERT_LT(rectangleTool.x(), saveButton.x());

        // The rectangle tool: selected (blue outline); a second press closes
        // its options. The window takes the clicks and the drag below in the
        // order they come, so the drag meets no options.
        app.window.clickAt(rectangleTool);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return pixelsNear(app.window.grab(), 0xFF2196F3, QRect(rectangleTool - QPoint(17, 17), QSize(34, 34)),
                                  8) > 40;
            },
            rig::kTimeoutMs));
        app.window.clickAt(rectangleTool);

        // A rectangle over the shown image (shown unscaled: its pixels are the capture's).
        const QPoint from = *image + QPoint(100, 60);
        const QPoint to = *image + QPoint(300, 180);
        rig::drag(app.window.geometry().topLeft() + from, app.window.geometry().topLeft() + to, 16);
        const QRect onWindow = QRect(from, to).adjusted(-4, -4, 4, 4);
        ASSERT_TRUE(test::waitUntil(
            [&] { return pixelsNear(app.window.grab(), kAnnotationRed, onWindow, 8) > 400; },
            rig::kTimeoutMs))
            << "the rectangle is not shown";

        app.window.clickAt(copyButton);
        QImage copied;
        test::waitUntil(
            [&] {
                copied = clipboardPng();
                return !copied.isNull() && rig::differingPixels(copied, captured) > 0;
            },
            rig::kTimeoutMs);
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
        app.window.clickAt(undoTool);
        ASSERT_TRUE(test::waitUntil(
            [&] { return pixelsNear(app.window.grab(), kAnnotationRed, onWindow, 8) == 0; }, rig::kTimeoutMs))
            << "the rectangle is still shown";
        QTemporaryDir out;
        const QString path = out.filePath("annotated.png");
        app.window.clickAt(saveButton);
        // Typed into the panel once it has the keyboard.
        uint32_t panel = 0;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                const QList<uint32_t> panels = rig::visibleWindows(QString::fromUtf8(panelTitle));
                panel = panels.isEmpty() ? 0 : panels.first();
                return panel != 0 && rig::focusedWindow() == panel;
            },
            rig::kTimeoutMs));
        rig::key("ctrl+a");
        rig::run("xdotool", {"type", "--delay", "15", path});
        rig::key("Return");
        // Read once the whole file is there.
        ASSERT_TRUE(test::waitUntil([&] { return !QImage(path).isNull(); }, rig::kTimeoutMs));
        const QImage saved(path);
        ASSERT_EQ(saved.size(), captured.size());
        EXPECT_EQ(rig::differingPixels(saved, captured), 0);
        EXPECT_TRUE(app.running());
    }
}
