// The Screenshot portal of the Wayland rig (the real portal frontend and its
// wlr backend) against the compositor's own copy of each output (grim).
#include "platform/wayland/layout_cut.h"
#include "platform/wayland/output_layout.h"
#include "platform/wayland/portal/portal_screenshot_grabber.h"
#include "platform/wayland/portal/screenshot_portal.h"
#include "support/qt_wait.h"
#include "support/wayland/wayland_rig.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace kestrum::platform::wayland::portal {
namespace {


// The rig's layout as Kestrum's Wayland screens describe it.
ScreenList rigScreens()
{
    // Built from what the rig reports and passed through the same layoutScreens the product code
    // offers, so names, positions and sizes follow its rules.
    std::vector<OutputInfo> outputs;
    for (const test::wayland::RigOutput& output : test::wayland::rigOutputs())
        outputs.push_back({output.name, output.pixels, 0, output.logical.topLeft(), output.logical.size()});
    return layoutScreens(outputs);
}

QImage grimPicture(const QString& name)
{
    // QImage's comparison treats different formats as unequal, so every copy is brought to the
    // same one first.
    return test::wayland::grimOutput(name).convertToFormat(QImage::Format_RGB32);
}

// Half noise (every pixel its own: any shift or blur shows at its worst),
// half a gradient (how photos and most desktop content resample).
class PatternWindow : public QWidget {
public:
    // paintEvent covers the whole widget, so Qt can skip clearing the background before it.
    explicit PatternWindow(quint32 seed) : seed_(seed) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    // Draws in device pixels: a window of 800×600 points at ratio 2 gets an image of 1600×1200.
    // The colours depend only on the seed, the position and the size, so a repaint shows the same
    // picture again and does not disturb a comparison in progress.
    void paintEvent(QPaintEvent*) override
    {
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        QImage image(pixels, QImage::Format_RGB32);
        for (int y = 0; y < pixels.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < pixels.width(); ++x) {
                if (y < pixels.height() / 2) {
                    // A small integer hash of seed and position. The unsigned products wrap on
                    // overflow, which is defined and wanted here; the shifts and the
                    // multiplication then spread the bits so that neighbouring pixels have
                    // unrelated colours.
                    quint32 h = seed_ ^ (quint32(x) * 73856093u) ^ (quint32(y) * 19349663u);
                    h ^= h >> 13;
                    h *= 0x5bd1e995u;
                    h ^= h >> 15;
                    line[x] = 0xff000000u | (h & 0xffffffu);
                } else {
                    line[x] = qRgb(x * 255 / pixels.width(), y * 255 / pixels.height(),
                                   (x + y) * 255 / (pixels.width() + pixels.height()));
                }
            }
        }
        // With the ratio set, the image is drawn at its size in points, so one image pixel lands
        // on one device pixel and nothing is resampled.
        image.setDevicePixelRatio(ratio);
        QPainter(this).drawImage(QPoint(0, 0), image);
    }

private:
    quint32 seed_;
};

bool looksPainted(const QImage& image)
{
    // The bare background is one colour.
    const QRgb first = image.pixel(0, 0);
    // The top row lies in the noise half of the pattern, so a single differing pixel there is
    // enough to tell it from the background.
    for (int x = 1; x < image.width(); ++x)
        if (image.pixel(x, 0) != first)
            return true;
    return false;
}

// How far two pictures are apart: the largest difference found in any colour channel, from 0 to
// 255, and the share of pixels that differ at all, from 0 to 1.
struct Difference {
    int maxChannel = 0;
    double differingShare = 0;
};

// Over one area of two images of one size.
Difference difference(const QImage& a, const QImage& b, const QRect& area)
{
    Difference result;
    qint64 differing = 0;
    // Rows are read directly as QRgb, so both images must have 32 bits per pixel and contain the
    // whole area. QRect's bottom() and right() are the last row and column inside it, hence the
    // inclusive loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            const int d = std::max({std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                                    std::abs(qBlue(la[x]) - qBlue(lb[x]))});
            result.maxChannel = std::max(result.maxChannel, d);
            differing += d != 0;
        }
    }
    // 3 differing pixels out of 200 give 0.015. The lower limit of 1 avoids a division by zero for
    // an empty area.
    result.differingShare = double(differing) / std::max<qint64>(1, qint64(area.width()) * area.height());
    return result;
}

bool fileIsGone(const QString& path)
{
    struct stat status {};
    // lstat looks at the name itself, so a link left there counts as present even if its target is
    // missing.
    return ::lstat(QFile::encodeName(path).constData(), &status) != 0;
}

// A pattern window full-screen on every output, and the rig's layout.
class PortalScreenshotOnRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        screens_ = rigScreens();
        ASSERT_EQ(screens_.size(), 3);
        const auto qtScreens = QGuiApplication::screens();
        // Every window gets its own seed, so the noise differs between outputs and a picture cut
        // from the wrong one cannot pass for the right one.
        quint32 seed = 1;
        for (QScreen* screen : qtScreens) {
            auto window = std::make_unique<PatternWindow>(seed++);
            window->setWindowTitle(QStringLiteral("pattern on %1").arg(screen->name()));
            window->setScreen(screen);
            // Qt asks for full screen on the output its geometry lies on.
            window->setGeometry(screen->geometry());
            window->showFullScreen();
            windows_.push_back(std::move(window));
        }
        // Being exposed only means that the window may draw. Whether the pattern has reached the
        // screen is decided below, from the compositor's own copy.
        for (const auto& window : windows_)
            ASSERT_TRUE(test::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        for (const Screen& screen : screens_) {
            // Two copies in a row must be equal as well as painted, which rules out a frame caught
            // while the window is still changing.
            ASSERT_TRUE(test::waitUntil([&] {
                const QImage shown = grimPicture(screen.name);
                return looksPainted(shown) && shown == grimPicture(screen.name);
            })) << screen.name.toStdString() << " never showed the pattern; windows: "
                << test::wayland::swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}).toStdString();
        }
    }

    void TearDown() override { windows_.clear(); }

    // Keyed by output name, so comparing two of these maps compares the pictures of all outputs at
    // once.
    std::map<QString, QImage> grimAll() const
    {
        std::map<QString, QImage> images;
        for (const Screen& screen : screens_)
            images[screen.name] = grimPicture(screen.name);
        return images;
    }

    ScreenList screens_;
    std::vector<std::unique_ptr<PatternWindow>> windows_;
};

TEST_F(PortalScreenshotOnRig, TheScaleTwoOutputIsExactAndTheOthersAreRecorded)
{
    auto client = std::make_shared<PortalClient>();
    ScreenshotPortal portal(client);
    const auto described = portal.usable();
    ASSERT_TRUE(described) << described.error().message.toStdString();
    EXPECT_GE(described->version, 2u);

    // The screen must not change between grim's copies and the portal's.
    std::optional<PortalScreenshot> shot;
    std::map<QString, QImage> grim;
    std::vector<qint64> roundTrips;
    // Each portal picture is taken between two rounds of grim. Only if both rounds are equal can
    // the picture be held against them; otherwise the attempt is dropped and repeated, up to five
    // times. Dropped attempts still count for the timing and must still remove their file.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto before = grimAll();
        auto taken = portal.take();
        ASSERT_TRUE(taken) << taken.error().message.toStdString();
        roundTrips.push_back(taken->roundTrip.count());
        EXPECT_TRUE(fileIsGone(taken->file)) << "the portal's file " << taken->file.toStdString() << " is still there";
        grim = grimAll();
        if (grim == before) {
            shot = std::move(taken).value();
            break;
        }
    }
    ASSERT_TRUE(shot) << "the screen kept changing";
    // More round trips for the record.
    for (int extra = 0; extra < 2; ++extra) {
        auto taken = portal.take();
        ASSERT_TRUE(taken) << taken.error().message.toStdString();
        roundTrips.push_back(taken->roundTrip.count());
        EXPECT_TRUE(fileIsGone(taken->file));
    }
    // Sorted so that the front, the middle and the back are the minimum, the median and the
    // maximum. If the first attempt holds there are three calls, and index 1 is the median.
    std::sort(roundTrips.begin(), roundTrips.end());
    std::printf("portal round trips (ms, %zu calls): min %lld median %lld max %lld\n", roundTrips.size(),
                roundTrips.front(), roundTrips[roundTrips.size() / 2], roundTrips.back());
    std::printf("portal picture %d×%d for a layout box of %g×%g points\n", shot->image.width(), shot->image.height(),
                layoutBox(screens_).width(), layoutBox(screens_).height());

    for (const Screen& screen : screens_) {
        SCOPED_TRACE(screen.name.toStdString());
        // The portal delivers one picture for the whole layout. This cuts out the part that
        // belongs to one output, which must come back at that output's own pixel size to be
        // comparable.
        const auto cut = cutOutput(shot->image, layoutBox(screens_), screen);
        ASSERT_TRUE(cut) << cut.error().message.toStdString();
        const QImage& expected = grim.at(screen.name);
        ASSERT_EQ(cut->size(), expected.size());
        const int w = expected.width();
        const int h = expected.height();
        // These figures are printed, and the overall maximum is recorded with the test result.
        // They fail nothing by themselves, since outputs at another scale than the picture have
        // been resampled.
        const Difference all = difference(*cut, expected, expected.rect());
        const Difference noise = difference(*cut, expected, QRect(0, 0, w, h / 2));
        // Away from the edges, where the picture blends in the neighbouring
        // output or the noise above.
        const Difference smooth = difference(*cut, expected, QRect(8, h / 2 + 8, w - 16, h / 2 - 16));
        std::printf("%s (scale %g) against grim: max channel difference %d, %.2f%% of pixels differ "
                    "(noise half: %d, %.2f%%; gradient half away from edges: %d, %.2f%%)\n",
                    qPrintable(screen.name), screen.scaleFactor, all.maxChannel, 100.0 * all.differingShare,
                    noise.maxChannel, 100.0 * noise.differingShare, smooth.maxChannel, 100.0 * smooth.differingShare);
        ::testing::Test::RecordProperty(qPrintable(screen.name + QStringLiteral("_max_channel_difference")),
                                        all.maxChannel);
        // The scale-2 output is at the picture's scale: its pixels are there
        // one for one.
        if (screen.name == QLatin1String("HEADLESS-2")) {
            EXPECT_EQ(screen.scaleFactor, 2.0);
            EXPECT_TRUE(*cut == expected) << "the output at the picture's scale must be exact";
        }
    }
}

TEST_F(PortalScreenshotOnRig, OneGrabServesEveryOutputAtItsPhysicalSize)
{
    auto opened = openPortalScreenshotGrabber([this] { return screens_; });
    ASSERT_TRUE(opened) << opened.error().message.toStdString();
    // The first star opens the result and the second the pointer in it. opened keeps the
    // ownership, so it has to outlive this reference.
    OutputGrabber& grabber = **opened;
    EXPECT_TRUE(grabber.name().contains(QLatin1String("without pointer")));
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto before = grimAll();
        const auto images = grabber.grabOutputs(screens_.all(), true);
        ASSERT_TRUE(images) << images.error().message.toStdString();
        ASSERT_EQ(images->size(), screens_.all().size());
        // Sizes do not depend on what the screen shows, so they are checked even for an attempt
        // that is then dropped.
        for (size_t i = 0; i < images->size(); ++i)
            EXPECT_EQ((*images)[i].size(), screens_.all()[i].nativeGeometry.size())
                << screens_.all()[i].name.toStdString();
        // A changed screen makes the pixel comparison meaningless, so the attempt starts over.
        if (grimAll() != before)
            continue;
        const auto second = std::find_if(screens_.begin(), screens_.end(),
                                         [](const Screen& s) { return s.name == QLatin1String("HEADLESS-2"); });
        ASSERT_NE(second, screens_.end());
        // Pictures come back in the order of the screens passed in, so a screen's index in the
        // list is also the index of its picture.
        EXPECT_TRUE((*images)[size_t(second - screens_.begin())] == before.at(second->name));

        // Grabbing one output must give the same pixels as grabbing all. The flag is the opposite
        // of the one above, and both results have to equal grim's copy.
        const auto single = grabber.grabOutput(*second, false);
        ASSERT_TRUE(single) << single.error().message.toStdString();
        EXPECT_TRUE(*single == before.at(second->name));
        // One steady attempt is enough; falling out of the loop means that there was none.
        return;
    }
    FAIL() << "the screen kept changing";
}

}  // namespace
}  // namespace kestrum::platform::wayland::portal
