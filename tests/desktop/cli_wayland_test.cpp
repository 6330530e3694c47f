// The kestrum binary in a Wayland session, driven from outside like a user's
// script or key binding: overlays full screen on outputs at scales 1, 2 and
// 1.5, display, area and window picks with the rig's pointer and keyboard, a
// key bound in sway, files compared with the compositor's own copies (grim),
// the clipboard read by wl-paste.

#include "host/interactive/area_geometry.h"
#include "support/qt_wait.h"
#include "support/rig/kestrum_session.h"
#include "support/wayland/wayland_rig.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

using namespace kestrum::test;
using namespace kestrum::test::wayland;

namespace {

constexpr int kTimeoutMs = 60000;
const QString kPatternApp = QStringLiteral("kestrum-test-pattern");

// A picture of blocks in many colours, full screen on one output, so that a
// cut from the wrong place or at the wrong scale cannot match.
class PatternWindow : public QRasterWindow {
public:
    explicit PatternWindow(QScreen* screen)
    {
        setScreen(screen);
        setGeometry(screen->geometry());  // Qt asks for full screen on the output of its geometry
        showFullScreen();
    }

    // The colour of the block whose top left is (x, y) points.
    static QColor block(int x, int y)
    {
        return QColor::fromHsv((x * 7 + y * 13) % 360, 160 + (x + y) % 96, 120 + (x * y) % 136);
    }

    // Whether a copy of an output at that scale shows the pattern: the
    // middles of a few blocks have their colours (a copy of a fractional
    // output is resampled, but not in a block's middle).
    static bool shownIn(const QImage& copy, double scale)
    {
        if (copy.isNull())
            return false;
        for (const QPoint blockAt : {QPoint(0, 0), QPoint(9 * 20, 7 * 30), QPoint(9 * 50, 7 * 40)}) {
            const QPoint pixel(int((blockAt.x() + 4.5) * scale), int((blockAt.y() + 3.5) * scale));
            if (!copy.rect().contains(pixel))
                return false;
            const QColor want = block(blockAt.x(), blockAt.y()), got = copy.pixelColor(pixel);
            if (std::abs(got.red() - want.red()) > 2 || std::abs(got.green() - want.green()) > 2 ||
                std::abs(got.blue() - want.blue()) > 2)
                return false;
        }
        return true;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        for (int y = 0; y < height(); y += 7)
            for (int x = 0; x < width(); x += 9)
                p.fillRect(x, y, 9, 7, block(x, y));
    }
};

// A small window of its own pattern, which sway floats where it is told.
class TargetWindow : public QRasterWindow {
public:
    static inline const QString kTitle = QStringLiteral("kestrum-pick-target");

    TargetWindow()
    {
        setTitle(kTitle);
        resize(400, 300);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        for (int y = 0; y < height(); y += 5)
            for (int x = 0; x < width(); x += 7)
                p.fillRect(x, y, 7, 5, QColor::fromHsv((x * 3 + y * 5) % 360, 200, 90 + (x * 7 + y) % 160));
    }
};

std::optional<SwayView> viewTitled(const QString& title)
{
    for (const SwayView& v : swayViews())
        if (v.title == title)
            return v;
    return std::nullopt;
}

RigOutput outputNamed(const QString& name)
{
    for (const RigOutput& output : rigOutputs())
        if (output.name == name)
            return output;
    ADD_FAILURE() << "the rig has no output " << name.toStdString();
    return {};
}

// Windows of an app shown full screen on every output.
bool fullScreenOnEveryOutput(const QString& appId)
{
    const std::vector<RigOutput> outputs = rigOutputs();
    const std::vector<SwayView> views = swayViews();
    return std::all_of(outputs.begin(), outputs.end(), [&](const RigOutput& output) {
        return std::any_of(views.begin(), views.end(), [&](const SwayView& v) {
            return v.appId == appId && v.fullScreen && v.visible && v.rect == output.logical;
        });
    });
}

bool noViewOf(const QString& appId)
{
    const std::vector<SwayView> views = swayViews();
    return std::none_of(views.begin(), views.end(), [&](const SwayView& v) { return v.appId == appId; });
}

// How far apart two pictures of the same size are.
struct Difference {
    int maxChannel = 0;
    double share = 0;  // of the pixels
};

Difference difference(const QImage& a, const QImage& b)
{
    Difference d;
    if (a.size() != b.size())
        return {256, 1};
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int m = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            d.maxChannel = std::max(d.maxChannel, m);
            differing += m > 0;
        }
    }
    d.share = double(differing) / double(qint64(x.width()) * x.height());
    return d;
}

// The middle of the area toolbar's confirm button, in the output's points.
QPointF confirmButton(const RigOutput& output, const QRectF& area)
{
    using namespace kestrum::host::area;
    const double H = output.logical.height();
    const QRectF bottomUp(area.x(), H - area.bottom(), area.width(), area.height());
    const QRectF bar = toolbarFrame(bottomUp, QSizeF(output.logical.size()), kestrum::host::CaptureMode::screenshot);
    double x = 0;
    for (const ToolbarButtonLayout& b : toolbarButtons(kestrum::host::CaptureMode::screenshot))
        if (b.action == ToolbarAction::confirm)
            x = b.x;
    const double top = H - bar.y() - bar.height();
    return {bar.x() + x + kButtonSize / 2.0, top + kToolbarPadding + kButtonSize / 2.0};
}

class CommandLineOnWayland : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QGuiApplication::setDesktopFileName(kPatternApp); }

    // Patterns on every output, and the compositor's copy of each once shown.
    void showPatterns()
    {
        patterns.clear();
        for (QScreen* screen : QGuiApplication::screens())
            patterns.push_back(std::make_unique<PatternWindow>(screen));
        ASSERT_TRUE(waitUntil([] { return fullScreenOnEveryOutput(kPatternApp); }, kTimeoutMs));
        // Settled once two copies in a row agree and show the pattern (on a
        // loaded machine two stale copies may agree too).
        for (const RigOutput& output : rigOutputs()) {
            QImage previous;
            const bool settled = waitUntil(
                [&] {
                    QImage now = grimOutput(output.name);
                    const bool same = PatternWindow::shownIn(now, output.scale) && now == previous;
                    previous = std::move(now);
                    return same;
                },
                kTimeoutMs);
            EXPECT_TRUE(settled) << output.name.toStdString();
            shown[output.name] = previous;
        }
    }

    // The overlays of a pick, each full screen on its output.
    static bool waitForOverlays() { return waitUntil([] { return fullScreenOnEveryOutput("kestrum"); }, kTimeoutMs); }

    // The overlays drawn over the patterns on every output. sway's tree lists
    // an overlay full screen as soon as it has told the window so, while the
    // output still shows the pattern until the overlay's next frame; a drag
    // made before that goes to the pattern, and a copy taken then is no
    // picture of the overlay to compare with.
    bool waitForOverlaysDrawn()
    {
        if (!waitForOverlays())
            return false;
        for (const RigOutput& output : rigOutputs()) {
            QImage previous;
            const bool drawn = waitUntil(
                [&] {
                    QImage now = grimOutput(output.name);
                    const bool settled = !now.isNull() && now != shown[output.name] && now == previous;
                    previous = std::move(now);
                    return settled;
                },
                kTimeoutMs);
            if (!drawn) {
                ADD_FAILURE() << "no overlay drawn on " << output.name.toStdString();
                return false;
            }
        }
        return true;
    }

    static bool waitForOverlaysGone() { return waitUntil([] { return noViewOf("kestrum"); }, kTimeoutMs); }

    // Repeats an action until its effect shows, a few times over: an overlay
    // that has just appeared may not hear the first key or click yet, and
    // nothing outside the app tells when it does. Every action repeated here
    // is harmless once it has worked.
    static bool repeatUntil(const std::function<void()>& action, const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 6; ++attempt) {
            action();
            if (waitUntil(done, 10000))
                return true;
        }
        return false;
    }

    // Clicks at a point (the pointer brought there in two steps, so that the
    // window under it hears a move) until done holds.
    static bool clickUntil(VirtualPointer& pointer, QPointF at, const std::function<bool()>& done)
    {
        return repeatUntil(
            [&] {
                pointer.moveTo(at);
                pointer.moveTo(at + QPointF(0.5, 0.5));
                pointer.press();
                pointer.release();
            },
            done);
    }

    // A saved picture against the compositor's copy of the same pixels: equal
    // at whole scales; at a fractional one grim resamples and Kestrum does not.
    static void expectAsShown(const QImage& saved, const QImage& shownThere, const RigOutput& output, const char* what)
    {
        const Difference d = difference(saved, shownThere);
        std::printf("%s %s against grim: largest channel difference %d, %.1f%% of pixels differ\n",
                    qPrintable(output.name), what, d.maxChannel, 100 * d.share);
        if (output.scale == std::floor(output.scale))
            EXPECT_EQ(d.maxChannel, 0);
        else
            EXPECT_LT(d.share, 0.35);
    }

    static void pressKey(const QString& key)
    {
        // Each run of wtype brings a keyboard of its own, and the focused
        // window hears its first key only from the release on: a lone Shift
        // goes first.
        typeKeys({QStringLiteral("-k"), QStringLiteral("Shift_L"), QStringLiteral("-k"), key});
    }

    std::vector<std::unique_ptr<PatternWindow>> patterns;
    QHash<QString, QImage> shown;
};

}  // namespace

TEST_F(CommandLineOnWayland, DisplayPicksSaveEachOutputAsTheCompositorShowsIt)
{
    KestrumSession session;
    VirtualPointer pointer;
    struct Case {
        const char* output;
        QSize pixels;
    };
    for (const Case& c : {Case{"HEADLESS-2", {1280, 720}}, Case{"HEADLESS-1", {1920, 1080}},
                          Case{"HEADLESS-3", {1024, 768}}}) {
        SCOPED_TRACE(c.output);
        const RigOutput output = outputNamed(QString::fromLatin1(c.output));
        showPatterns();
        const QString file = session.home() + "/display-" + output.name + ".png";
        KestrumProcess& capture = session.start({"capture", "display", "--save", file, "--no-window"});
        ASSERT_TRUE(waitForOverlays());
        ASSERT_TRUE(clickUntil(pointer, output.logical.center(), [&] { return capture.waitFinished(100); }));
        EXPECT_EQ(capture.exitCode(), 0) << capture.standardError().toStdString();
        EXPECT_TRUE(waitForOverlaysGone());

        const QImage saved(file, "PNG");
        ASSERT_EQ(saved.size(), c.pixels);
        expectAsShown(saved, shown[output.name], output, "display");
    }
}

TEST_F(CommandLineOnWayland, AreaDragsConfirmedWithEnterSaveExactlyTheirPixels)
{
    KestrumSession session;
    VirtualPointer pointer;
    struct Case {
        const char* output;
        QRect pixels;  // of (101, 100)–(400, 300) in the output's points
        bool confirmWithEnter;  // else with the toolbar's button
    };
    for (const Case& c : {Case{"HEADLESS-3", {151, 150, 449, 300}, true}, Case{"HEADLESS-2", {202, 200, 598, 400}, false},
                          Case{"HEADLESS-1", {101, 100, 299, 200}, true}}) {
        SCOPED_TRACE(c.output);
        const RigOutput output = outputNamed(QString::fromLatin1(c.output));
        showPatterns();
        const QString file = session.home() + "/area-" + output.name + ".png";
        KestrumProcess& capture = session.start({"capture", "area", "--save", file, "--no-window"});
        ASSERT_TRUE(waitForOverlaysDrawn());
        const QPointF origin = output.logical.topLeft();
        // Once the drag is heard, the picked area's frame and handles show
        // around it. A drag is repeated only while none shows: one over a
        // shown area would resize it.
        const QRect around = c.pixels.adjusted(-6, -6, 6, 6);
        const QImage before = grimOutput(output.name).copy(around);
        ASSERT_TRUE(repeatUntil(
            [&] {
                pointer.moveTo(origin + QPointF(101, 100));
                pointer.drag(origin + QPointF(101, 100), origin + QPointF(400, 300));
            },
            [&] { return grimOutput(output.name).copy(around) != before; }));
        if (c.confirmWithEnter) {
            ASSERT_TRUE(repeatUntil([] { pressKey(QStringLiteral("Return")); },
                                    [&] { return capture.waitFinished(100); }));
        } else {
            const QPointF button = confirmButton(output, QRectF(QPointF(101, 100), QPointF(400, 300)));
            ASSERT_TRUE(clickUntil(pointer, origin + button, [&] { return capture.waitFinished(100); }));
        }
        EXPECT_EQ(capture.exitCode(), 0) << capture.standardError().toStdString();
        EXPECT_TRUE(waitForOverlaysGone());

        const QImage saved(file, "PNG");
        ASSERT_EQ(saved.size(), c.pixels.size());
        expectAsShown(saved, shown[output.name].copy(c.pixels), output, "area");
    }
}

TEST_F(CommandLineOnWayland, EscapeLeavesNothingOnScreenAndNoFile)
{
    KestrumSession session;
    const QString file = session.home() + "/cancelled.png";
    KestrumProcess& capture = session.start({"capture", "area", "--save", file, "--no-window"});
    ASSERT_TRUE(waitForOverlays());
    ASSERT_TRUE(repeatUntil([] { pressKey(QStringLiteral("Escape")); }, [&] { return capture.waitFinished(100); }));
    EXPECT_EQ(capture.exitCode(), 1);
    EXPECT_EQ(capture.standardError(), "kestrum: screenshot cancelled\n");
    EXPECT_TRUE(waitForOverlaysGone());
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(CommandLineOnWayland, WindowPicksSaveTheWindowAsTheCompositorShowsIt)
{
    KestrumSession session;
    VirtualPointer pointer;
    // Floating from its first frame, at the size it asks for: a window that
    // starts tiled and is floated afterwards may come back at its tiled size.
    swaymsg({QStringLiteral("for_window [title=\"%1\"] floating enable").arg(TargetWindow::kTitle)});
    TargetWindow target;
    ASSERT_TRUE(waitUntil([] { return viewTitled(TargetWindow::kTitle).has_value(); }, kTimeoutMs));
    struct Case {
        const char* output;
        QPoint at;     // the window's top left, in the output's points
        QRect pixels;  // of its 400 x 300 points, in the output's pixels
    };
    for (const Case& c : {Case{"HEADLESS-3", {100, 100}, {150, 150, 600, 450}},
                          Case{"HEADLESS-1", {700, 300}, {700, 300, 400, 300}}}) {
        SCOPED_TRACE(c.output);
        const RigOutput output = outputNamed(QString::fromLatin1(c.output));
        const QRect placed(output.logical.topLeft() + c.at, QSize(400, 300));
        swaymsg({QStringLiteral("[title=\"%1\"] move absolute position %2 %3")
                     .arg(TargetWindow::kTitle)
                     .arg(placed.x())
                     .arg(placed.y())});
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto view = viewTitled(TargetWindow::kTitle);
                return view && view->rect == placed && view->visible;
            },
            kTimeoutMs));
        // What the compositor shows once the window has been drawn there and
        // settled (the desktop behind it is one flat colour).
        QImage shownNow;
        ASSERT_TRUE(waitUntil(
            [&] {
                QImage now = grimOutput(output.name);
                const bool same = !now.isNull() && now == shownNow;
                shownNow = std::move(now);
                if (!same)
                    return false;
                const QImage there = shownNow.copy(c.pixels);
                return there.pixel(0, 0) != there.pixel(there.width() / 2, there.height() / 2);
            },
            kTimeoutMs));

        const QString file = session.home() + "/window-" + output.name + ".png";
        KestrumProcess& capture = session.start({"capture", "window", "--save", file, "--no-window"});
        ASSERT_TRUE(waitForOverlays());
        // A click beside the window picks nothing; one on it picks it.
        ASSERT_TRUE(clickUntil(pointer, QPointF(placed.center()), [&] { return capture.waitFinished(100); }));
        EXPECT_EQ(capture.exitCode(), 0) << capture.standardError().toStdString();
        EXPECT_TRUE(waitForOverlaysGone());

        const QImage saved(file, "PNG");
        ASSERT_EQ(saved.size(), c.pixels.size());
        expectAsShown(saved, shownNow.copy(c.pixels), output, "window");
        // The same picture is on the clipboard, for any program to paste.
        const QImage pasted = QImage::fromData(wlPaste(QStringLiteral("image/png")), "PNG");
        EXPECT_EQ(pasted.convertToFormat(QImage::Format_RGB32), saved.convertToFormat(QImage::Format_RGB32));
    }
}

TEST_F(CommandLineOnWayland, AKeyBoundInTheCompositorTakesTheShotWhileNoKestrumWindowHasTheFocus)
{
    KestrumSession session;
    VirtualPointer pointer;
    const RigOutput output = outputNamed(QStringLiteral("HEADLESS-2"));
    showPatterns();
    // The command as a user binds it, run by sway itself: in this session's
    // folders, so that it reaches this session's Kestrum (started by it).
    const QString file = session.home() + "/bound.png";
    const QProcessEnvironment env = session.environment();
    QStringList command{QStringLiteral("env")};
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                             "WAYLAND_DISPLAY"})
        command << QStringLiteral("%1=%2").arg(QLatin1String(name), env.value(QLatin1String(name)));
    command << session.binary() << QStringLiteral("capture") << QStringLiteral("display") << QStringLiteral("--save")
            << file << QStringLiteral("--no-window");
    swaymsg({QStringLiteral("bindsym Mod4+Shift+1 exec ") + command.join(QLatin1Char(' '))});
    struct Unbind {
        ~Unbind() { swaymsg({QStringLiteral("unbindsym Mod4+Shift+1")}); }
    } unbind;

    // A lone Shift first: the focused window hears a new keyboard's first key
    // only from its release on.
    ASSERT_TRUE(repeatUntil(
        [] {
            typeKeys({QStringLiteral("-k"), QStringLiteral("Shift_L"), QStringLiteral("-M"), QStringLiteral("logo"),
                      QStringLiteral("-M"), QStringLiteral("shift"), QStringLiteral("-k"), QStringLiteral("1"),
                      QStringLiteral("-m"), QStringLiteral("shift"), QStringLiteral("-m"), QStringLiteral("logo")});
        },
        [] { return fullScreenOnEveryOutput("kestrum"); }));
    ASSERT_TRUE(clickUntil(pointer, output.logical.center(),
                           [&] { return QFile::exists(file) && !QImage(file, "PNG").isNull(); }));
    EXPECT_TRUE(waitForOverlaysGone());
    const QImage saved(file, "PNG");
    ASSERT_EQ(saved.size(), QSize(1280, 720));
    expectAsShown(saved, shown[output.name], output, "bound key's display");
}
