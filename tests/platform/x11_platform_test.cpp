/*
 * Exercises the X11 platform against a live X server with the rig's three monitors: screen
 * listing, window listing and captures, and then the shared-memory pool by itself. Test windows
 * are placed in native root pixels through onPrim(), while the platform answers in points, so
 * expected values are converted with the run's scale. Captures are compared with a separate read
 * of the root window, with the picture or colour the window was given, or with each other. The
 * server works in its own time, so changes to monitors and windows are polled with waitUntil().
 */
#include "platform/x11/shm_pool.h"
#include "platform/x11/x11_platform.h"
#include "platform/x_test_window.h"
#include "support/qt_wait.h"

#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace kestrum;
using namespace kestrum::platform;
using test::XTestWindow;

namespace {

// The factor the run was started with (QT_SCALE_FACTOR), 1 by default.
double expectedScale()
{
    // Unset or unreadable text leaves ok false, and zero or less is refused too, so each of these
    // gives 1.0 and later divisions by the scale hold.
    bool ok = false;
    const double f = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && f > 0 ? f : 1.0;
}

class X11Platform : public ::testing::Test {
protected:
    // One platform for the whole run, created before any test window so that
    // every window is redirected from its start.
    static void SetUpTestSuite() { platform_ = x11::createPlatform(); }
    static void TearDownTestSuite() { platform_.reset(); }

    // Returns a copy, since the primary pointer refers into the local list. If the primary is not
    // Prim, the result is a blank Screen, which tests look for by a displayId of 0.
    static Screen prim()
    {
        const ScreenList list = platform_->screens().screens();
        const Screen* s = list.primary();
        return s && s->name == "Prim" ? *s : Screen{};
    }

    // Takes a new snapshot at each call, so it can be polled. A failed snapshot is recorded as a
    // test failure and then returned as no window; EXPECT is used because googletest's fatal
    // assertions need a function returning void.
    static std::optional<ShareableWindow> findWindow(uint32_t id)
    {
        auto content = platform_->content().shareableContent();
        EXPECT_TRUE(content.ok()) << content.error().message.toStdString();
        if (!content)
            return std::nullopt;
        if (const ShareableWindow* w = content->window(id))
            return *w;
        return std::nullopt;
    }

    // Moves a rectangle from Prim's own pixels to the root window's: 300,200 becomes 2860,1640
    // with Prim at 2560,1440.
    static QRect onPrim(QRect localNative)
    {
        const ScreenList list = platform_->screens().screens();
        return localNative.translated(list.primary()->nativeGeometry.topLeft());
    }

    static std::shared_ptr<Platform> platform_;
};

std::shared_ptr<Platform> X11Platform::platform_;

}  // namespace

TEST_F(X11Platform, ListsTheRigMonitorsWithNumbersFramesAndScale)
{
    const ScreenList list = platform_->screens().screens();
    ASSERT_EQ(list.size(), 3);
    const double s = expectedScale();
    const struct {
        const char* name;
        QRect native;
    } expected[] = {{"Prim", {2560, 1440, 1920, 1080}}, {"Left", {0, 1080, 2560, 1440}}, {"Top", {2560, 0, 1280, 1024}}};
    for (size_t i = 0; i < 3; ++i) {
        const Screen& screen = list.all()[i];
        EXPECT_EQ(screen.name, expected[i].name);
        EXPECT_EQ(screen.nativeGeometry, expected[i].native) << expected[i].name;
        EXPECT_EQ(screen.scaleFactor, s) << expected[i].name;
        EXPECT_EQ(screen.primary, i == 0);
        // Frames count from Prim's corner, and only sizes are divided by the scale. Left therefore
        // starts at −2560,−360 whatever the scale, while its 2560×1440 pixels are 1706.67×960
        // points at 1.5.
        const QRectF frame(QPointF(expected[i].native.topLeft() - QPoint(2560, 1440)),
                           QSizeF(expected[i].native.size()) / s);
        EXPECT_EQ(screen.topLeftFrame, frame) << expected[i].name;
        EXPECT_EQ(screen.frame, list.toBottomLeft(frame)) << expected[i].name;
        EXPECT_NE(screen.displayId, 0u);
    }
    // Numbers are distinct and stable between snapshots.
    EXPECT_NE(list.all()[0].displayId, list.all()[1].displayId);
    EXPECT_NE(list.all()[1].displayId, list.all()[2].displayId);
    auto content = platform_->content().shareableContent();
    ASSERT_TRUE(content.ok());
    ASSERT_EQ(content->displays.size(), 3u);
    EXPECT_EQ(content->displays[0].displayId, list.all()[0].displayId);
    EXPECT_EQ(content->displays[0].width, int(1920 / s));
    EXPECT_EQ(content->displays[0].height, int(1080 / s));
}

TEST_F(X11Platform, FollowsMonitorsAddedAndRemoved)
{
    QSignalSpy changed(&platform_->screens(), &ScreenSource::screensChanged);
    const auto hasExtra = [] {
        const ScreenList list = platform_->screens().screens();
        return std::any_of(list.begin(), list.end(), [](const Screen& s) { return s.name == "Extra"; });
    };
    // The geometry reads width/mm x height/mm + x + y, so this is 400×300 pixels at the origin;
    // none means no output is tied to it.
    ASSERT_EQ(QProcess::execute("xrandr", {"--setmonitor", "Extra", "400/100x300/80+0+0", "none"}), 0);
    EXPECT_TRUE(test::waitUntil(hasExtra));
    ASSERT_EQ(QProcess::execute("xrandr", {"--delmonitor", "Extra"}), 0);
    EXPECT_TRUE(test::waitUntil([&] { return !hasExtra(); }));
    // One signal for the monitor's coming and one for its going; more are allowed, so a change
    // announced twice does not fail the test.
    EXPECT_GE(changed.count(), 2);
    EXPECT_EQ(platform_->screens().screens().size(), 3);
}

TEST_F(X11Platform, FindsATitledWindowWithItsOwnerAndFrameUntilItCloses)
{
    XTestWindow window({onPrim(QRect(300, 200, 320, 240)), "Kestrum probe ✓", "kprobe", "KProbe", Qt::blue, {}});
    XTestWindow later({onPrim(QRect(700, 300, 200, 150)), "Kestrum later", "klater", "KLater", Qt::green, {}});
    ASSERT_TRUE(window.show());
    ASSERT_TRUE(later.show());
    later.raise();

    std::optional<ShareableWindow> found;
    // The window may be listed before it has reached its final place, so the wait is for the
    // matching frame and not just for the id.
    ASSERT_TRUE(test::waitUntil([&] {
        found = findWindow(window.id());
        return found && found->frame == platform_->screens().screens().nativeToTopLeft(QRectF(window.rootGeometry()));
    })) << "window not listed with its frame";
    EXPECT_EQ(found->title, "Kestrum probe ✓");
    ASSERT_TRUE(found->owner.has_value());
    EXPECT_EQ(found->owner->name, "KProbe");
    EXPECT_EQ(found->owner->identifier, "kprobe");
    EXPECT_EQ(found->frame.size(), QSizeF(320, 240) / expectedScale());
    EXPECT_TRUE(found->onScreen);
    EXPECT_EQ(found->type, WindowType::Normal);

    // Topmost first: the raised window comes before the other.
    auto content = platform_->content().shareableContent();
    ASSERT_TRUE(content.ok());
    std::vector<uint32_t> order;
    for (const auto& w : content->windows) {
        if (w.windowId == window.id() || w.windowId == later.id())
            order.push_back(w.windowId);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{later.id(), window.id()}));

    window.destroy();
    EXPECT_TRUE(test::waitUntil([&] { return !findWindow(window.id()); }));
}

TEST_F(X11Platform, WindowWithoutClassOrTitleHasNoOwnerAndNoTitle)
{
    XTestWindow window({onPrim(QRect(400, 400, 200, 200)), "", "", "", Qt::yellow, {}});
    ASSERT_TRUE(window.show());
    std::optional<ShareableWindow> found;
    // A window with neither title nor class must still be listed, with those fields empty, not
    // skipped.
    ASSERT_TRUE(test::waitUntil([&] { return (found = findWindow(window.id())).has_value(); }));
    EXPECT_TRUE(found->title.isEmpty());
    EXPECT_FALSE(found->owner.has_value());
}

TEST_F(X11Platform, CapturedRectangleHoldsWhatTheServerShows)
{
    const QRect placed = onPrim(QRect(200, 150, 400, 300));
    // Noise makes a shift of even one pixel show up in the comparison.
    XTestWindow window({placed, "Kestrum noise", "knoise", "KNoise", {}, XTestWindow::noise(placed.size())});
    ASSERT_TRUE(window.show());
    window.raise();
    ASSERT_TRUE(test::warpPointer(QPoint(10, 10)));
    // Read back after showing, since the window may not lie just where it was asked to.
    const QRect actual = window.rootGeometry();
    const Screen screen = prim();
    ASSERT_NE(screen.displayId, 0u);

    // A rectangle straddling the window's left edge (the frame's border and
    // the desktop beyond it), in points relative to the display.
    const double s = screen.scaleFactor;
    // The rectangle starts 40 pixels left of the window, so 40 of its 240 columns lie outside it.
    // If the window sits where it was asked, at 2760,1590, the rectangle's origin on Prim is
    // 160,170 pixels, or 106.67,113.33 points at 1.5; the capture must turn that back into exactly
    // 240×160 pixels.
    const QRect native(actual.x() - 40, actual.y() + 20, 240, 160);
    const QRectF points(QPointF(native.topLeft() - screen.nativeGeometry.topLeft()) / s, QSizeF(native.size()) / s);
    CaptureConfiguration config;
    config.sourceRect = points;
    config.showsCursor = false;
    auto image = platform_->capturer().capture(ContentFilter::display(screen.displayId), config);
    ASSERT_TRUE(image.ok()) << image.error().message.toStdString();
    ASSERT_EQ(image->size(), native.size());

    const QImage reference = test::importRoot(native);
    ASSERT_FALSE(reference.isNull()) << "import failed";
    EXPECT_EQ(test::pixelDifference(image.value(), reference), "");
}

TEST_F(X11Platform, CapturesACoveredWindowWhole)
{
    const QRect placed = onPrim(QRect(100, 100, 300, 200));
    const QImage noise = XTestWindow::noise(placed.size(), 7);
    XTestWindow covered({placed, "Kestrum covered", "kcovered", "KCovered", {}, noise});
    ASSERT_TRUE(covered.show());
    // As placed, it overlaps the first window in 250×180 pixels, from 150,120 to that window's
    // lower right corner at 400,300.
    XTestWindow cover({onPrim(QRect(150, 120, 300, 250)), "Kestrum cover", "kcover", "KCover", Qt::magenta, {}});
    ASSERT_TRUE(cover.show());
    cover.raise();
    // The cover really hides part of the window on screen.
    const QRect shown = covered.rootGeometry();
    const QImage screenNow = test::importRoot(shown);
    ASSERT_FALSE(screenNow.isNull());
    ASSERT_NE(screenNow, noise);

    CaptureConfiguration config;
    config.showsCursor = false;
    auto image = platform_->capturer().capture(ContentFilter::window(covered.id()), config);
    ASSERT_TRUE(image.ok()) << image.error().message.toStdString();
    EXPECT_EQ(test::pixelDifference(image.value(), noise), "");

    EXPECT_FALSE(platform_->capturer().capture(ContentFilter::window(0x7ffffff0), config).ok());
}

TEST_F(X11Platform, DrawsThePointerOnlyWhenAsked)
{
    const QRect placed = onPrim(QRect(600, 300, 200, 200));
    // One flat colour, so a pixel that differs can be put down to the pointer set at its centre.
    XTestWindow plain({placed, "Kestrum plain", "kplain", "KPlain", QColor(0x33, 0x66, 0x99), {}});
    ASSERT_TRUE(plain.show());
    plain.raise();
    const QRect actual = plain.rootGeometry();
    ASSERT_TRUE(test::warpPointer(actual.center()));
    const Screen screen = prim();
    const double s = screen.scaleFactor;
    CaptureConfiguration config;
    config.sourceRect = QRectF(QPointF(actual.topLeft() - screen.nativeGeometry.topLeft()) / s,
                               QSizeF(actual.size()) / s);

    // Captures the same rectangle with or without the pointer and counts the pixels unlike the
    // window's colour; config is captured by reference, so only showsCursor changes between calls.
    const auto differing = [&](bool cursor) {
        config.showsCursor = cursor;
        auto image = platform_->capturer().capture(ContentFilter::display(screen.displayId), config);
        EXPECT_TRUE(image.ok());
        int count = 0;
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                count += image->pixel(x, y) != qRgb(0x33, 0x66, 0x99);
        return count;
    };
    // The pointer's shape depends on the cursor theme, so only a lower bound is asked; without the
    // pointer not one pixel may differ.
    EXPECT_GT(differing(true), 20);
    EXPECT_EQ(differing(false), 0);
}

TEST_F(X11Platform, OutputSizesAreInPhysicalPixels)
{
    const Screen screen = prim();
    ASSERT_NE(screen.displayId, 0u);
    CaptureConfiguration config;
    config.showsCursor = false;
    auto whole = platform_->capturer().capture(ContentFilter::display(screen.displayId), config);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole->size(), QSize(1920, 1080));
    // In points: at 1.5 this is 150×75 pixels starting at pixel 15,15, and it must equal the same
    // cut from the whole capture.
    config.sourceRect = QRectF(10, 10, 100, 50);
    auto part = platform_->capturer().capture(ContentFilter::display(screen.displayId), config);
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(part->size(), (QSizeF(100, 50) * expectedScale()).toSize());
    EXPECT_EQ(part.value(), whole->copy(QRect((QPointF(10, 10) * expectedScale()).toPoint(), part->size())));
    // An explicit output size is in pixels and wins over the source rectangle's own size, at
    // whatever scale.
    config.outputSize = QSize(33, 17);
    EXPECT_EQ(platform_->capturer().capture(ContentFilter::display(screen.displayId), config)->size(), QSize(33, 17));
    EXPECT_EQ(platform_->capturer().capture(ContentFilter::display(12345), config).error().message,
              "Display 12345 not found");
}

TEST_F(X11Platform, AccessIsGrantedWhenTheRootCanBeRead)
{
    EXPECT_TRUE(platform_->access().preflight());
    EXPECT_TRUE(platform_->access().request());
}

TEST(X11ShmPool, ReusesSegmentsBetweenGrabsAndLetsTheSpareOnesGoOnceIdle)
{
    auto connection = x11::Connection::open();
    ASSERT_TRUE(connection.ok()) << connection.error().message.toStdString();
    auto pool = std::make_shared<x11::ShmPool>();
    // One 1920×1080 picture at 4 bytes a pixel, 8,294,400 bytes; the requests are all of this
    // size, so a spare segment fits the next one.
    constexpr size_t kBytes = 1920 * 1080 * 4;
    {
        auto a = pool->acquire(*connection, kBytes);
        // Both are held at once, so the second cannot reuse the first; leaving the block hands
        // both back as spares.
        auto b = pool->acquire(*connection, kBytes);
        ASSERT_TRUE(a.ok() && b.ok());
    }
    EXPECT_EQ(pool->spareCount(), 2u);
    {
        // A grab right after the last takes a spare segment, not a new one.
        auto again = pool->acquire(*connection, kBytes);
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(pool->spareCount(), 1u);
    }
    // Left alone, the spares go: an idle application keeps no capture's pixels.
    EXPECT_TRUE(test::waitUntil([&] { return pool->spareCount() == 0; }, 60000));
}
