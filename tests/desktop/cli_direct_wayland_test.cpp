// Screenshots whose target the command line names, in the Wayland rig: no
// overlays, outputs at scales 1, 2 and 1.5, each form's pixels against the
// compositor's own copy (grim), from a short-lived process when no Kestrum
// runs and through the running one when one does.

#include "support/qt_wait.h"
#include "support/rig/kestrum_session.h"
#include "support/wayland/wayland_rig.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

using namespace kestrum::test;
using namespace kestrum::test::wayland;

namespace {

constexpr int kTimeoutMs = 60000;
const QString kPatternApp = QStringLiteral("kestrum-direct-pattern");

// The title is the only link between a window and its output: patternsShown() and the focus
// command both find the window by it.
QString patternTitle(const QString& output) { return QStringLiteral("direct-pattern-") + output; }

// Blocks of many colours full screen on one output: a cut from the wrong
// place or at the wrong scale cannot match.
class PatternWindow : public QRasterWindow {
public:
    explicit PatternWindow(QScreen* screen)
    {
        setTitle(patternTitle(screen->name()));
        setScreen(screen);
        setGeometry(screen->geometry());
        showFullScreen();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Blocks are 9x7 in the window's own units, and the colour depends on position alone, so a
        // shifted cut shows other colours. The block at x=9, y=7 gets hue 154, saturation 176 and
        // value 183. The modulos hold saturation to 160..255 and value to 120..255, inside what
        // fromHsv accepts.
        for (int y = 0; y < height(); y += 7)
            for (int x = 0; x < width(); x += 9)
                p.fillRect(x, y, 9, 7, QColor::fromHsv((x * 7 + y * 13) % 360, 160 + (x + y) % 96, 120 + (x * y) % 136));
    }
};

bool patternsShown()
{
    const std::vector<RigOutput> outputs = rigOutputs();
    const std::vector<SwayView> views = swayViews();
    for (const RigOutput& output : outputs) {
        bool found = false;
        // Title and visibility are not enough: the rectangle must equal the output's logical one,
        // so a window still being resized or placed on another output keeps the wait going.
        for (const SwayView& v : views)
            found = found || (v.title == patternTitle(output.name) && v.fullScreen && v.visible && v.rect == output.logical);
        if (!found)
            return false;
    }
    return true;
}

struct Form {
    const char* what;
    QStringList arguments;
    // Called after the shot is taken. The output forms read the copy settle() stored, while the
    // region forms run grim at that moment.
    std::function<QImage()> expected;  // the compositor's copy of the same pixels
    bool fractional = false;  // grim resamples these; Kestrum does not
};

// The share of pixels that differ, and by how much at most.
std::pair<double, int> difference(const QImage& a, const QImage& b)
{
    // One 32-bit format lets both rows be read as QRgb. The loops take their bounds from the first
    // image alone, so the caller must have checked that the sizes are equal and not empty.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    int most = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // The largest of the three channel gaps, alpha left out: (10, 200, 30) against (12,
            // 195, 30) gives 5.
            const int m = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            most = std::max(most, m);
            differing += m > 0;
        }
    }
    return {double(differing) / double(qint64(x.width()) * x.height()), most};
}

// The compositor's copy of an output once two in a row agree.
QImage settledOutput(const QString& name)
{
    QImage previous;
    waitUntil(
        [&] {
            QImage now = grimOutput(name);
            // Two null images compare equal, so the null check keeps two failed grabs from passing
            // as a settled picture. It also makes the first poll fail, as previous starts null.
            // The comparison has to come before the move below, which overwrites previous.
            const bool same = !now.isNull() && now == previous;
            previous = std::move(now);
            return same;
        },
        kTimeoutMs);
    return previous;
}

class DirectCaptureOnWayland : public ::testing::Test {
protected:
    // Qt's Wayland windows carry this name as their app id, so it is set before SetUp() creates
    // any.
    static void SetUpTestSuite() { QGuiApplication::setDesktopFileName(kPatternApp); }

    void SetUp() override
    {
        for (QScreen* screen : QGuiApplication::screens())
            patterns.push_back(std::make_unique<PatternWindow>(screen));
        ASSERT_TRUE(waitUntil(patternsShown, kTimeoutMs));
    }

    void settle()
    {
        for (const RigOutput& output : rigOutputs()) {
            shown[output.name] = settledOutput(output.name);
            ASSERT_FALSE(shown[output.name].isNull());
        }
    }

    std::vector<Form> forms()
    {
        // Regions are in layout coordinates, not pixels: 200x100+2000+50 starts 80 right of and 50
        // below the corner of HEADLESS-2, which sits at 1920,0.
        return {
            {"the scale-1 output", {"capture", "display", "--display", "HEADLESS-1"}, [this] { return shown["HEADLESS-1"]; }},
            {"the scale-2 output", {"capture", "display", "--display", "HEADLESS-2"}, [this] { return shown["HEADLESS-2"]; }},
            {"the scale-1.5 output", {"capture", "display", "--display", "HEADLESS-3"}, [this] { return shown["HEADLESS-3"]; },
             true},
            {"a region at scale 1", {"capture", "area", "--region", "300x200+100+150"},
             [] { return grimRegion(QRect(100, 150, 300, 200)); }},
            {"a region at scale 2", {"capture", "area", "--region", "200x100+2000+50"},
             [] { return grimRegion(QRect(2000, 50, 200, 100)); }},
            // The layout at its highest scale: the scale-2 output's own pixels in it.
            {"every output", {"capture", "display", "--all"}, [this] { return shown["HEADLESS-2"]; }},
            // The focused window: the pattern full screen on the scale-1 output.
            {"the focused window", {"capture", "window", "--active"}, [this] { return shown["HEADLESS-1"]; }},
        };
    }

    void checkEveryForm(KestrumSession& session, const char* how)
    {
        // The "window --active" form expects the HEADLESS-1 pattern, so that window must hold the
        // focus before the first shot. The compositor's copies are taken after the focus change,
        // so they show the same state as the shots.
        swaymsg({QStringLiteral("[title=\"%1\"] focus").arg(patternTitle("HEADLESS-1"))});
        ASSERT_TRUE(waitUntil(
            [] {
                for (const SwayView& v : swayViews())
                    if (v.focused)
                        return v.title == patternTitle("HEADLESS-1");
                return false;
            },
            kTimeoutMs));
        settle();
        int n = 0;
        for (const Form& form : forms()) {
            SCOPED_TRACE(std::string(how) + ", " + form.what);
            // Forms alternate between a file and a pipe, starting with a file. n is already raised
            // when the name is built, so the first is shot-alone-1.png; "how" keeps the second
            // round from reusing the first round's names in the same home.
            const bool toFile = (n++ % 2) == 0;
            const QString file = session.home() + QString("/shot-%1-%2.png").arg(how).arg(n);
            QStringList arguments = form.arguments;
            arguments << "--no-clipboard" << "--no-window";
            arguments << (toFile ? QStringList{"--save", file} : QStringList{"--stdout"});
            KestrumProcess& capture = session.start(arguments);
            ASSERT_TRUE(capture.waitFinished(kTimeoutMs));
            EXPECT_EQ(capture.exitCode(), 0) << capture.standardError().toStdString();
            // Data that does not decode as PNG gives a null image, which the size check below
            // turns into a failure.
            QImage shot = toFile ? QImage(file, "PNG") : QImage::fromData(capture.standardOutput(), "PNG");
            if (QString(form.what) == "every output") {
                const RigOutput two = [] {
                    for (const RigOutput& o : rigOutputs())
                        if (o.name == "HEADLESS-2")
                            return o;
                    return RigOutput{};
                }();
                // With the geometry listed in the last test, the layout spans 2560x1592, so the
                // shot is 5120x3184. HEADLESS-2 then starts at 3840,0 and its 1280x720 pixels are
                // cut out for the common comparison.
                ASSERT_EQ(shot.size(), layoutBox(rigOutputs()).size() * 2);
                shot = shot.copy(QRect(two.logical.topLeft() * 2, two.pixels));
            }
            const QImage expected = form.expected();
            ASSERT_EQ(shot.size(), expected.size());
            const auto [share, most] = difference(shot, expected);
            std::printf("%s, %s against grim: largest channel difference %d, %.1f%% of pixels differ\n", how,
                        form.what, most, 100 * share);
            // At scale 1.5 the share of differing pixels is bounded, not how far each one is off;
            // elsewhere a single channel step fails.
            if (form.fractional)
                EXPECT_LT(share, 0.35);
            else
                EXPECT_EQ(most, 0);
        }
    }

    std::vector<std::unique_ptr<PatternWindow>> patterns;
    // Keyed by output name and refilled by settle() in each round. Looking up an unknown name
    // yields a null image.
    std::map<QString, QImage> shown;
};

}  // namespace

TEST_F(DirectCaptureOnWayland, EveryFormTakesExactlyTheCompositorsPixels)
{
    KestrumSession session;
    checkEveryForm(session, "alone");
    EXPECT_EQ(session.instancePid(), 0);

    session.start({"--no-window"});
    // Without this wait the first command of the second round could start before the instance is
    // up and take its shot alone.
    ASSERT_TRUE(waitUntil([&] { return session.instancePid() > 0; }, kTimeoutMs));
    checkEveryForm(session, "instance");
}

TEST_F(DirectCaptureOnWayland, AWrongTargetIsABadArgumentWithOneLine)
{
    KestrumSession session;
    struct Case {
        QStringList arguments;
        QByteArray error;
    };
    const Case cases[] = {
        {{"capture", "area", "--region", "10x10+5000+5000"},
         "kestrum: the region 10x10+5000+5000 lies outside every display\n"},
        {{"capture", "display", "--display", "HEADLESS-9"},
         "kestrum: there is no display called 'HEADLESS-9' (there are: HEADLESS-1, HEADLESS-2, HEADLESS-3)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        KestrumProcess& capture = session.start(c.arguments + QStringList{"--no-clipboard"});
        ASSERT_TRUE(capture.waitFinished(kTimeoutMs));
        EXPECT_EQ(capture.exitCode(), 2);
        // The platform's own log lines come first; the reason is the last line.
        const QList<QByteArray> lines = capture.standardError().trimmed().split('\n');
        // trimmed() drops the final newline, so last() is the message itself and not an empty
        // piece; the newline is put back to match the expected text.
        EXPECT_EQ(lines.last() + "\n", c.error);
        EXPECT_TRUE(capture.standardOutput().isEmpty());
    }
}

TEST_F(DirectCaptureOnWayland, TheDisplayListNamesEveryOutputWithItsGeometry)
{
    KestrumSession session;
    KestrumProcess& list = session.start({"--list-displays"});
    ASSERT_TRUE(list.waitFinished(kTimeoutMs));
    EXPECT_EQ(list.exitCode(), 0);
    // The columns are name, logical geometry, scale and pixel size, split by tabs. On HEADLESS-3,
    // 1024 / 1.5 is 682.67 and is listed as 682, while 768 / 1.5 is exactly 512.
    EXPECT_EQ(list.standardOutput(), "HEADLESS-1\t1920x1080+0+0\t1\t1920x1080\n"
                                     "HEADLESS-2\t640x360+1920+0\t2\t1280x720\n"
                                     "HEADLESS-3\t682x512+0+1080\t1.5\t1024x768\n");
}
