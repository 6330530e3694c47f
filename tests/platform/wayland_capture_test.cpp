// On the Wayland rig (sway, outputs at scales 1, 2 and 1.5): the backend's
// screens against the compositor's outputs and Qt's screens, and its
// captures against the compositor's own screenshots (grim).
#include "platform/pixel_mapping.h"
#include "platform/wayland/grabber_choice.h"
#include "platform/wayland/screencopy_grabber.h"
#include "platform/wayland/wayland_capturer.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_screens.h"
#include "support/qt_wait.h"
#include "support/wayland/wayland_rig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>

namespace kestrum::platform::wayland {
namespace {

using kestrum::test::waitUntil;

using test::wayland::grimOutput;
using test::wayland::rigOutputs;
using test::wayland::runTool;
using test::wayland::swaymsg;

// Asks for the outputs anew on each call, so a polling loop can watch the list change.
QStringList swayOutputNames()
{
    QStringList names;
    for (const auto& output : rigOutputs())
        names << output.name;
    return names;
}

// How two pictures of the same size differ.
struct Difference {
    qint64 pixels = -1;  // differing pixels; -1 when the sizes differ
    double meanLevels = 0;  // mean absolute difference per channel, in 0-255 levels
    // Pixels compared, equal ones included; stays 0 when there was nothing to compare.
    qint64 total = 0;
};

// Compares colour only, pixel by pixel. Pictures of different sizes and null pictures return early
// with pixels at -1, so that "could not compare" is not mistaken for "no difference", which is 0.
Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    if (a.size() != b.size() || a.isNull())
        return d;
    // RGB32 stores one QRgb per pixel, which is what makes the casts of the scan lines below valid
    // for whatever format came in.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    d.pixels = 0;
    // Widened before the multiplication, so the product is not computed in int.
    d.total = qint64(x.width()) * x.height();
    double levels = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // The mask drops the top byte, which carries no colour in RGB32.
            if ((p[col] & 0xffffff) == (q[col] & 0xffffff))
                continue;
            ++d.pixels;
            levels += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                      + std::abs(qBlue(p[col]) - qBlue(q[col]));
        }
    }
    // Averaged over all pixels and three channels, not just the differing ones. If 1 pixel of 100
    // is off by 30 in each channel, levels is 90 and the mean 90 / 300 = 0.3.
    d.meanLevels = levels / (3.0 * double(d.total));
    return d;
}

// A full-screen window per output with a picture that differs everywhere:
// gradients, a grid of colours, one-pixel lines, text, and a solid marker
// square in the middle whose colour says the window is up.
class PatternWindow : public QRasterWindow {
public:
    // The screen's geometry is in Qt's global coordinates, so it places the window on that output
    // as well as sizing it. Showing it is left to the caller.
    PatternWindow(QScreen* screen, QColor marker) : marker_(marker)
    {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    QColor marker() const { return marker_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect rect(QPoint(0, 0), size());
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor(20, 40, 200));
        gradient.setColorAt(1, QColor(230, 180, 30));
        p.fillRect(rect, gradient);
        // The 17×11 blocks are smaller than the 53×37 steps, so the gradient stays visible between
        // them. The remainder keeps the hue within 0-359: at x 53, y 37 it is (371 + 111) % 360 =
        // 122.
        for (int y = 0; y < height(); y += 37) {
            for (int x = 0; x < width(); x += 53)
                p.fillRect(QRect(x, y, 17, 11), QColor::fromHsv((x * 7 + y * 3) % 360, 220, 240));
        }
        // Width 0 is Qt's cosmetic pen, one device pixel wide at any scale. These lines show up
        // resampling that flat areas would hide.
        p.setPen(QPen(Qt::white, 0));
        for (int x = 5; x < width(); x += 29)
            p.drawLine(x, 0, x + 200, height());
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("sans"), 20));
        p.drawText(rect.adjusted(30, 30, 0, 0), screen()->name());
        // Painted last so that nothing covers it: waitForPatterns reads the picture's centre pixel
        // and compares it with this colour.
        p.fillRect(QRect(width() / 2 - 20, height() / 2 - 20, 40, 40), marker_);
    }

private:
    QColor marker_;
};

// The connection and the pattern windows are made once and shared by the suite, while each test
// gets its own screen source and capturer. A test that changes an output must therefore put it
// back, since the windows and the compositor live on into the next test.
class WaylandCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A failed connection is not reported here but in SetUp, where the fatal check keeps the
        // body of each test from running.
        connection = std::make_shared<WaylandConnection>();
        // Handed out in turn, so the first three screens differ in colour and a fourth would get
        // the first one again.
        const QColor markers[] = {QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 255, 0)};
        int i = 0;
        for (QScreen* screen : QGuiApplication::screens()) {
            auto* window = new PatternWindow(screen, markers[i++ % 3]);
            window->showFullScreen();
            windows.push_back(window);
        }
    }
    static void TearDownTestSuite()
    {
        // The vector holds plain pointers and owns the windows, so this is where they are freed.
        qDeleteAll(windows);
        windows.clear();
        connection.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(connection->ok()) << connection->error().message.toStdString();
        screens = std::make_unique<WaylandScreenSource>(connection);
        capturer = std::make_unique<WaylandCapturer>(*screens, [this] {
            // An empty environment is passed in place of the process's own, so a
            // KESTRUM_WAYLAND_CAPTURE set in the shell cannot change which grabber these tests
            // use. The inner lambda reads the screens when it is called, not when it is made.
            return chooseGrabber(QProcessEnvironment(), connection, [this] { return screens->screens(); });
        });
    }

    // Waits until every output shows its pattern window's marker.
    void waitForPatterns()
    {
        for (PatternWindow* window : windows) {
            const QString name = window->screen()->name();
            // Judged from grim's picture, not from the capturer under test, so a broken capturer
            // cannot hold up or fake the start.
            const bool shown = waitUntil(
                [&] {
                    // A window that became full-screen after its first frame
                    // may not have drawn at its final size yet.
                    window->requestActivate();
                    window->update();
                    const QImage picture = grimOutput(name);
                    // The null check comes first because a null picture has no centre pixel to
                    // read.
                    return !picture.isNull()
                           && QColor(picture.pixel(picture.width() / 2, picture.height() / 2)) == window->marker();
                },
                20000);
            ASSERT_TRUE(shown) << "the pattern window never showed on " << name.toStdString();
        }
    }

    // Looks the screen up afresh on each call and returns a copy. Polling loops thus see the
    // current outputs, and a result held by a test keeps its values when the outputs change later.
    std::optional<Screen> screenNamed(const QString& name) const
    {
        for (const Screen& s : screens->screens()) {
            if (s.name == name)
                return s;
        }
        return std::nullopt;
    }

    // How grim's copy relates to the compositor's pixels. At scales 1 and 2
    // it is those pixels. On a fractional output grim resamples the
    // compositor's buffer to its own arithmetic of the scale: measured on the
    // rig's 1.5 output, 17% of the pixels differ, nearly all by one level, and
    // sharp one-pixel lines come out blended (a white pixel of the output,
    // 255, is 220 in grim's copy). There the test asks for grim's picture up
    // to that resampling, and prints the difference.
    enum class Reference { Exact, Resampled };

    // Captures until the picture matches grim's of the same moment: other
    // programs on the shared rig may be redrawing; a lasting difference fails.
    void expectSameAsGrim(const QString& name, const std::optional<QRectF>& local, const QRect& pixels,
                          Reference reference = Reference::Exact)
    {
        const std::optional<Screen> screen = screenNamed(name);
        ASSERT_TRUE(screen) << name.toStdString();
        CaptureConfiguration configuration;
        // The pointer may be anywhere on the output, and drawing it would add pixels that differ.
        configuration.showsCursor = false;
        configuration.sourceRect = local;
        Difference difference;
        QImage ours, theirs;
        const auto matches = [&] {
            // Needed before the tolerance below: pictures that could not be compared leave pixels
            // at -1 and total at 0, and -4 < 0 with a mean of 0 would pass as a match.
            if (difference.pixels < 0)
                return false;
            if (reference == Reference::Exact)
                return difference.pixels == 0;
            // Fewer than a quarter of the pixels may differ, and by under 3 levels on average over
            // the picture. For 1024×768 that is fewer than 196608 of 786432; the measured 17%,
            // about 133700, stays below it.
            return difference.meanLevels < 3.0 && difference.pixels * 4 < difference.total;
        };
        const bool same = waitUntil(
            [&] {
                // Both pictures are taken anew in each round, one right after the other, because a
                // redraw in between would make them differ.
                auto image = capturer->capture(ContentFilter::display(screen->displayId), configuration);
                if (!image) {
                    // A capture that returns an error has already failed the test here. Returning
                    // true ends the wait at once instead of repeating the same failure for 20
                    // seconds.
                    ADD_FAILURE() << image.error().message.toStdString();
                    return true;
                }
                ours = image.value();
                // grim's picture is of the whole output; the expected rectangle is cut from it in
                // physical pixels.
                theirs = grimOutput(name).copy(pixels);
                difference = compare(ours, theirs);
                return matches();
            },
            20000);
        EXPECT_TRUE(same) << name.toStdString() << ": " << difference.pixels << " of " << difference.total
                          << " pixels differ, by " << difference.meanLevels << " levels on average";
        // Checked on its own because a wrong size appears above only as -1 differing pixels.
        EXPECT_EQ(ours.size(), pixels.size()) << name.toStdString();
        if (reference == Reference::Resampled)
            std::cout << name.toStdString() << " against grim's resampled copy: " << difference.pixels << " of "
                      << difference.total << " pixels differ, mean " << difference.meanLevels << " levels"
                      << std::endl;
        // The file name carries the output and the corner of the rectangle, as in
        // HEADLESS-3-150x150, so the cut area does not overwrite the pictures of the whole output.
        if (!same) {
            // Both pictures, for a look at what differs.
            const QString stem = QDir::temp().filePath(QStringLiteral("wayland_capture_test-%1-%2x%3")
                                                           .arg(name).arg(pixels.x()).arg(pixels.y()));
            ours.save(stem + QStringLiteral("-kestrum.png"));
            theirs.save(stem + QStringLiteral("-grim.png"));
            std::cout << "pictures: " << stem.toStdString() << "-{kestrum,grim}.png" << std::endl;
        }
    }

    static inline std::shared_ptr<WaylandConnection> connection;
    static inline std::vector<PatternWindow*> windows;
    std::unique_ptr<WaylandScreenSource> screens;
    std::unique_ptr<WaylandCapturer> capturer;
};

// Checks the screens against three sources: sway's own list, a fixed table for the rig's three
// outputs, and the QScreen of the same name. The frames are in logical points with the primary at
// zero, the native geometry in physical pixels: 1280×720 at scale 2 is 640×360.
TEST_F(WaylandCaptureTest, ScreensAreTheOutputsAtTheirExactScalesAndQtsScreensOfTheSameName)
{
    const struct {
        const char* name;
        QRectF frame;
        double scale;
        QSize pixels;
    } expected[] = {
        {"HEADLESS-1", QRectF(0, 0, 1920, 1080), 1.0, QSize(1920, 1080)},
        {"HEADLESS-2", QRectF(1920, 0, 640, 360), 2.0, QSize(1280, 720)},
        {"HEADLESS-3", QRectF(0, 1080, 682, 512), 1.5, QSize(1024, 768)},
    };
    const ScreenList list = screens->screens();
    // At least three, since the rig may hold further outputs; these are covered by the comparison
    // with sway.
    ASSERT_GE(list.size(), 3);
    // The same as sway says, whatever else the rig holds.
    const auto outputs = rigOutputs();
    ASSERT_FALSE(outputs.empty());
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.name.toStdString());
        const std::optional<Screen> screen = screenNamed(output.name);
        ASSERT_TRUE(screen);
        // sway's positions are taken relative to its first output, which therefore has to be the
        // primary for the frames to agree.
        EXPECT_EQ(screen->topLeftFrame, QRectF(output.logical.translated(-outputs.front().logical.topLeft())));
        EXPECT_EQ(screen->scaleFactor, output.scale);
    }
    EXPECT_EQ(list.primary()->name, QStringLiteral("HEADLESS-1"));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const std::optional<Screen> screen = screenNamed(QLatin1String(e.name));
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->topLeftFrame, e.frame);
        EXPECT_EQ(screen->scaleFactor, e.scale);
        EXPECT_EQ(screen->nativeGeometry.size(), e.pixels);
        QScreen* qt = nullptr;
        for (QScreen* candidate : QGuiApplication::screens()) {
            if (candidate->name() == screen->name)
                qt = candidate;
        }
        ASSERT_NE(qt, nullptr) << "no QScreen named " << e.name;
        // Qt's geometry has its own origin, so the frame is moved into Qt's coordinates before the
        // comparison.
        EXPECT_EQ(QRectF(qt->geometry()), list.toQtGlobal(screen->topLeftFrame));
        // Qt's ratio is printed and not checked; the exact scale is the one asserted above.
        std::cout << "QScreen " << qt->name().toStdString() << ": geometry " << qt->geometry().x() << ","
                  << qt->geometry().y() << " " << qt->geometry().width() << "x" << qt->geometry().height()
                  << ", devicePixelRatio " << qt->devicePixelRatio() << "; exact scale " << screen->scaleFactor
                  << std::endl;
    }
}

// Passing no source rectangle asks for the whole output, so the picture must have its full pixel
// size. Only the fractional output gets the tolerant comparison.
TEST_F(WaylandCaptureTest, DisplayCaptureOfEachOutputEqualsTheCompositorsCopy)
{
    waitForPatterns();
    const struct {
        const char* name;
        QSize pixels;
        Reference reference;
    } cases[] = {
        {"HEADLESS-1", QSize(1920, 1080), Reference::Exact},
        {"HEADLESS-2", QSize(1280, 720), Reference::Exact},
        {"HEADLESS-3", QSize(1024, 768), Reference::Resampled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameAsGrim(QLatin1String(c.name), std::nullopt, QRect(QPoint(0, 0), c.pixels), c.reference);
    }
}

// The second point of each rectangle is its bottom-right corner, not a size. Edges are multiplied
// by the scale and fractions go outwards: on HEADLESS-2 left is 10.25 × 2 = 20.5, so 20, and right
// is 300.5 × 2 = 601, which gives the width 581. On HEADLESS-3 100.5 × 1.5 = 150.75 becomes 150.
// The last case covers the whole frame: 682 × 1.5 is only 1023, yet all 1024 columns must come.
TEST_F(WaylandCaptureTest, AreaCaptureIsTheSameRectangleOfTheCompositorsCopy)
{
    waitForPatterns();
    const struct {
        const char* name;
        QRectF local;
        QRect pixels;
        Reference reference;
    } cases[] = {
        {"HEADLESS-1", QRectF(QPointF(100.5, 100.25), QPointF(400, 300)), QRect(100, 100, 300, 200), Reference::Exact},
        {"HEADLESS-2", QRectF(QPointF(10.25, 20.5), QPointF(300.5, 200)), QRect(20, 41, 581, 359), Reference::Exact},
        {"HEADLESS-3", QRectF(QPointF(100.5, 100.25), QPointF(400, 300)), QRect(150, 150, 450, 300),
         Reference::Resampled},
        {"HEADLESS-3", QRectF(0, 0, 682, 512), QRect(0, 0, 1024, 768), Reference::Resampled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameAsGrim(QLatin1String(c.name), c.local, c.pixels, c.reference);
    }
    // The area is a cut of the output's own pixels, never resampled.
    const std::optional<Screen> fractional = screenNamed(QStringLiteral("HEADLESS-3"));
    ASSERT_TRUE(fractional);
    // Compares the capturer with itself, because grim's copy of a fractional output cannot serve
    // as an exact reference. The same area as above must equal the cut at (150, 150) of size
    // 450×300 to the pixel.
    CaptureConfiguration whole, area;
    whole.showsCursor = area.showsCursor = false;
    area.sourceRect = QRectF(QPointF(100.5, 100.25), QPointF(400, 300));
    EXPECT_TRUE(waitUntil([&] {
        const auto all = capturer->capture(ContentFilter::display(fractional->displayId), whole);
        const auto part = capturer->capture(ContentFilter::display(fractional->displayId), area);
        // A failed capture or a redraw between the two only leads to another try; a lasting
        // difference runs into the time limit.
        return all && part && compare(all->copy(150, 150, 450, 300), part.value()).pixels == 0;
    }, 20000));
}

TEST_F(WaylandCaptureTest, CaptureFailsClearlyForUnknownWindowsAndDisplaysAndEmptySizes)
{
    const std::optional<Screen> screen = screenNamed(QStringLiteral("HEADLESS-1"));
    ASSERT_TRUE(screen);
    // sway numbers its containers from 1 up: none has this number.
    const auto window = capturer->capture(ContentFilter::window(4000000000u), {});
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error().message, QStringLiteral("Window 4000000000 not found"));
    const auto unknown = capturer->capture(ContentFilter::display(12345), {});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, QStringLiteral("Display 12345 not found"));
    CaptureConfiguration empty;
    // One zero side is enough to make the size empty, though the height is positive.
    empty.outputSize = QSize(0, 10);
    EXPECT_FALSE(capturer->capture(ContentFilter::display(screen->displayId), empty));
    CaptureConfiguration outside;
    // Lies wholly outside the 1920×1080 output, so there is nothing to cut, and an error is
    // expected instead of an empty picture.
    outside.sourceRect = QRectF(5000, 5000, 10, 10);
    EXPECT_FALSE(capturer->capture(ContentFilter::display(screen->displayId), outside));
    CaptureConfiguration scaled;
    // The counterpart to the failures: a valid size scales the picture down, here to a quarter of
    // each side.
    scaled.outputSize = QSize(480, 270);
    const auto small = capturer->capture(ContentFilter::display(screen->displayId), scaled);
    ASSERT_TRUE(small) << small.error().message.toStdString();
    EXPECT_EQ(small->size(), QSize(480, 270));
}

TEST_F(WaylandCaptureTest, GrabberChoiceFollowsTheEnvironment)
{
    // A null string leaves the variable unset, which stands for the automatic choice; other
    // strings are set as given.
    const auto choose = [this](const QString& value) {
        QProcessEnvironment env;
        if (!value.isNull())
            env.insert(QStringLiteral("KESTRUM_WAYLAND_CAPTURE"), value);
        return chooseGrabber(env, connection, [this] { return screens->screens(); });
    };
    const GrabberChoice automatic = choose(QString());
    ASSERT_TRUE(automatic.grabber);
    EXPECT_EQ(automatic.grabber->name(), QStringLiteral("screencopy"));
    EXPECT_TRUE(choose(QStringLiteral("screencopy")).grabber);
    // Without a grabber the reason has to name the setting, so the user can see why capture is
    // off.
    const GrabberChoice none = choose(QStringLiteral("none"));
    EXPECT_FALSE(none.grabber);
    EXPECT_TRUE(none.reason.contains(QStringLiteral("KESTRUM_WAYLAND_CAPTURE=none")));
    // The rig's desktop offers the Screenshot portal.
    const GrabberChoice portal = choose(QStringLiteral("portal"));
    ASSERT_TRUE(portal.grabber) << portal.reason.toStdString();
    EXPECT_TRUE(portal.grabber->name().startsWith(QStringLiteral("Screenshot portal")));
    // An unknown value is quoted back in the reason.
    EXPECT_TRUE(choose(QStringLiteral("bogus")).reason.contains(QStringLiteral("'bogus'")));

    // The same reason must reach the caller through the capturer: canCapture says no, and
    // capturing a display that does exist fails with that text.
    WaylandCapturer off(*screens, [&] { return choose(QStringLiteral("none")); });
    EXPECT_FALSE(off.canCapture());
    const auto refused = off.capture(ContentFilter::display(screens->screens().primary()->displayId), {});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.contains(QStringLiteral("KESTRUM_WAYLAND_CAPTURE=none")));
}

// A copy the compositor has not delivered in time is withdrawn with a clear
// error, and leaves the connection in working order.
TEST_F(WaylandCaptureTest, ACopyNotDeliveredInTimeFailsClearly)
{
    const std::optional<Screen> screen = screenNamed(QStringLiteral("HEADLESS-2"));
    ASSERT_TRUE(screen);
    // With a time limit of zero a copy counts as late unless it is there at once.
    ScreencopyGrabber impatient(connection, std::chrono::milliseconds(0));
    int timedOut = 0;
    // A fast compositor may still deliver some of the copies, so several are tried and one late
    // one is enough. Those that arrive are not counted as failures.
    for (int i = 0; i < 5; ++i) {
        const auto image = impatient.grabOutput(*screen, false);
        if (!image) {
            ++timedOut;
            EXPECT_EQ(image.error().message,
                      QStringLiteral("the compositor did not deliver output HEADLESS-2 within 0 s"));
        }
    }
    EXPECT_GT(timedOut, 0);
    // Uses the same connection after the withdrawn copies. A full picture of the right size shows
    // that they left nothing behind that disturbs the next one.
    ScreencopyGrabber patient(connection);
    const auto image = patient.grabOutput(*screen, false);
    ASSERT_TRUE(image) << image.error().message.toStdString();
    EXPECT_EQ(image->size(), QSize(1280, 720));
    EXPECT_TRUE(connection->ok());
}

// Turning an output changes the screens, and its picture comes out upright
// like the compositor's own copy; the output is turned back afterwards.
TEST_F(WaylandCaptureTest, ATurnedOutputChangesTheScreensAndComesOutUpright)
{
    const QString name = QStringLiteral("HEADLESS-2");
    // Set up before the output is turned, so that the signal is not missed.
    QSignalSpy changed(screens.get(), &ScreenSource::screensChanged);
    // Made before the turn so that it also runs when a fatal check leaves the test early. It waits
    // for 1280×720 to return, because later tests expect the output upright.
    const auto turnBack = qScopeGuard([&] {
        swaymsg({QStringLiteral("output"), name, QStringLiteral("transform"), QStringLiteral("normal")});
        EXPECT_TRUE(waitUntil([&] {
            const std::optional<Screen> s = screenNamed(name);
            return s && s->nativeGeometry.size() == QSize(1280, 720);
        }, 20000));
    });
    swaymsg({QStringLiteral("output"), name, QStringLiteral("transform"), QStringLiteral("90")});
    // Pixels and points must both swap their sides while the scale stays: 720×1280 at scale 2 is
    // 360×640 points.
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<Screen> s = screenNamed(name);
            return s && s->nativeGeometry.size() == QSize(720, 1280) && s->topLeftFrame.size() == QSizeF(360, 640)
                   && s->scaleFactor == 2.0;
        },
        20000));
    EXPECT_GE(changed.count(), 1);
    // A picture left lying on its side would be 1280×720 and fail on size alone; one turned the
    // wrong way would fail on its pixels.
    expectSameAsGrim(name, std::nullopt, QRect(0, 0, 720, 1280));
}

// An output that comes and goes changes the screens. Only where sway can
// remove the output again: sway 1.7 has no "unplug", and disabling a
// headless output fails to commit there, so an added output would stay in
// the rig for every later test.
TEST_F(WaylandCaptureTest, AddedAndRemovedOutputsChangeTheScreens)
{
    const QJsonObject version =
        QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_version")})).object();
    if (version.value(QStringLiteral("major")).toInt() == 1 && version.value(QStringLiteral("minor")).toInt() < 8)
        GTEST_SKIP() << "sway " << version.value(QStringLiteral("human_readable")).toString().toStdString()
                     << " cannot remove an output it made";
    // sway picks the new output's name itself, so it is found as the one that was not in this
    // list.
    const QStringList before = swayOutputNames();
    QSignalSpy changed(screens.get(), &ScreenSource::screensChanged);
    swaymsg({QStringLiteral("create_output")});
    QString added;
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& name : swayOutputNames()) {
            if (!before.contains(name))
                added = name;
        }
        return !added.isEmpty();
    }, 20000)) << "sway made no new output";
    // Runs at the end of the test, so it is reached also when the checks below fail. It refers to
    // the name by reference, which is why that is declared earlier.
    const auto unplug = qScopeGuard([&] { swaymsg({QStringLiteral("output"), added, QStringLiteral("unplug")}); });
    EXPECT_TRUE(waitUntil([&] { return screenNamed(added).has_value(); }, 20000)) << added.toStdString();
    EXPECT_GE(changed.count(), 1);
    // The count so far, so that the removal has to bring a signal of its own and cannot pass on
    // those from the arrival.
    const int beforeRemoval = changed.count();
    swaymsg({QStringLiteral("output"), added, QStringLiteral("unplug")});
    EXPECT_TRUE(waitUntil([&] { return !screenNamed(added); }, 20000));
    EXPECT_GT(changed.count(), beforeRemoval);
}

// Not an assertion: how long one screencopy of the 1920×1080 output takes
// here, beside grim's copy of it (bench/ holds the real comparison).
TEST_F(WaylandCaptureTest, ReportsTheTimeOfAFullHdCopy)
{
    const std::optional<Screen> screen = screenNamed(QStringLiteral("HEADLESS-1"));
    ASSERT_TRUE(screen);
    CaptureConfiguration configuration;
    configuration.showsCursor = false;
    // One capture ahead of the clock keeps the cost of the first use out of the average.
    ASSERT_TRUE(capturer->capture(ContentFilter::display(screen->displayId), configuration));
    QElapsedTimer timer;
    timer.start();
    constexpr int kRounds = 10;
    for (int i = 0; i < kRounds; ++i)
        ASSERT_TRUE(capturer->capture(ContentFilter::display(screen->displayId), configuration));
    // Nanoseconds over ten rounds, divided by 1e6 for milliseconds: 50,000,000 ns in total would
    // print as 5 ms each.
    const double ours = double(timer.nsecsElapsed()) / kRounds / 1e6;
    timer.restart();
    // Each round runs the grim program afresh, so its time includes starting the process and
    // passing the picture through standard output, which the capture above does not have.
    for (int i = 0; i < kRounds; ++i)
        runTool(QStringLiteral("grim"), {QStringLiteral("-t"), QStringLiteral("ppm"), QStringLiteral("-o"),
                                         QStringLiteral("HEADLESS-1"), QStringLiteral("-")});
    const double grim = double(timer.nsecsElapsed()) / kRounds / 1e6;
    std::cout << "HEADLESS-1 1920x1080: screencopy capture " << ours << " ms, grim -t ppm " << grim << " ms"
              << std::endl;
}

}  // namespace
}  // namespace kestrum::platform::wayland
