#include "platform/wayland/layout_cut.h"
#include "platform/wayland/output_layout.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace kestrum::platform::wayland {
namespace {

// The outputs of the Wayland rig: scales 1, 2 and 1.5. Its whole-layout
// screenshot is 2560×1592 points at scale 2: 5120×3184 pixels.
ScreenList rigScreens()
{
    return layoutScreens({
        {QStringLiteral("HEADLESS-1"), QSize(1920, 1080), 0, QPoint(0, 0), QSize(1920, 1080)},
        {QStringLiteral("HEADLESS-2"), QSize(1280, 720), 0, QPoint(1920, 0), QSize(640, 360)},
        {QStringLiteral("HEADLESS-3"), QSize(1024, 768), 0, QPoint(0, 1080), QSize(682, 512)},
    });
}

const Screen& screenNamed(const ScreenList& screens, const char* name)
{
    const auto it = std::find_if(screens.begin(), screens.end(),
                                 [&](const Screen& s) { return s.name == QLatin1String(name); });
    EXPECT_NE(it, screens.end()) << name;
    return *it;
}

// Every pixel different from its neighbours: a shift by one shows.
QImage noise(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            quint32 h = seed ^ (quint32(x) * 73856093u) ^ (quint32(y) * 19349663u);
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            line[x] = 0xff000000u | (h & 0xffffffu);
        }
    }
    return image;
}

// Varies slowly: resampling it back and forth changes it little.
QImage gradient(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(),
                           (x + y) * 255 / (size.width() + size.height()));
    }
    return image;
}

int maxChannelDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            worst = std::max({worst, std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                              std::abs(qBlue(la[x]) - qBlue(lb[x]))});
        }
    }
    return worst;
}

TEST(LayoutCut, TheBoxHoldsEveryOutputAndThePictureScaleFollowsFromIt)
{
    const ScreenList screens = rigScreens();
    EXPECT_EQ(layoutBox(screens), QRectF(0, 0, 2560, 1592));

    const struct {
        const char* name;
        QRect source;
        bool exact;
    } cases[] = {
        {"HEADLESS-1", QRect(0, 0, 3840, 2160), false},
        {"HEADLESS-2", QRect(3840, 0, 1280, 720), true},
        {"HEADLESS-3", QRect(0, 2160, 1364, 1024), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Screen& screen = screenNamed(screens, c.name);
        const auto plan = planOutputCut(QSize(5120, 3184), layoutBox(screens), screen);
        ASSERT_TRUE(plan) << plan.error().message.toStdString();
        EXPECT_EQ(plan->source, c.source);
        EXPECT_EQ(plan->exact, c.exact);
        if (c.exact) {
            EXPECT_EQ(plan->source, screen.nativeGeometry);
        }
    }

    // A picture at scale 1 holds every output resampled, none exactly.
    for (const Screen& screen : screens) {
        const auto plan = planOutputCut(QSize(2560, 1592), layoutBox(screens), screen);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->source, screen.topLeftFrame.toRect());
        EXPECT_EQ(plan->exact, screen.scaleFactor == 1.0) << screen.name.toStdString();
    }
}

// The picture as the desktop composes it: each output's pixels drawn into
// the layout at scale 2 (the scale-1 output doubled pixel for pixel, the 1.5
// one smoothly enlarged).
TEST(LayoutCut, EachOutputIsCutAtItsPhysicalSizeExactWhereItsScaleIsThePictures)
{
    const ScreenList screens = rigScreens();
    const QImage one = noise(QSize(1920, 1080), 1);
    const QImage two = noise(QSize(1280, 720), 2);
    const QImage three = gradient(QSize(1024, 768));

    QImage picture(5120, 3184, QImage::Format_RGB32);
    picture.fill(Qt::black);
    {
        QPainter painter(&picture);
        painter.drawImage(QPoint(0, 0), one.scaled(3840, 2160, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        painter.drawImage(QPoint(3840, 0), two);
        painter.drawImage(QPoint(0, 2160),
                          three.scaled(1365, 1024, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    const struct {
        const char* name;
        const QImage& pixels;
        int tolerance;  // largest channel difference accepted
    } cases[] = {
        {"HEADLESS-2", two, 0},
        // Averaging each doubled pixel's four copies gives it back.
        {"HEADLESS-1", one, 1},
        // Enlarged by 4/3 and shrunk back: close, not the same.
        {"HEADLESS-3", three, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Screen& screen = screenNamed(screens, c.name);
        const auto cut = cutOutput(picture, layoutBox(screens), screen);
        ASSERT_TRUE(cut) << cut.error().message.toStdString();
        ASSERT_EQ(cut->size(), c.pixels.size());
        ASSERT_EQ(cut->format(), QImage::Format_RGB32);
        if (c.tolerance == 0) {
            EXPECT_TRUE(*cut == c.pixels);
        }
        EXPECT_LE(maxChannelDifference(*cut, c.pixels), c.tolerance);
    }
}

TEST(LayoutCut, APictureThatDoesNotCoverAnOutputIsAnErrorNamingIt)
{
    const ScreenList screens = rigScreens();
    const Screen& third = screenNamed(screens, "HEADLESS-3");
    const struct {
        const char* label;
        QSize picture;
        const char* expected;
    } cases[] = {
        {"too short for the bottom output", QSize(5120, 3000), "does not cover output HEADLESS-3"},
        {"empty", QSize(0, 0), "is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QImage picture;
        if (!c.picture.isEmpty()) {
            picture = QImage(c.picture, QImage::Format_RGB32);
            picture.fill(Qt::gray);
        }
        const auto cut = cutOutput(picture, layoutBox(screens), third);
        ASSERT_FALSE(cut);
        EXPECT_TRUE(cut.error().message.contains(QLatin1String(c.expected))) << cut.error().message.toStdString();
    }
}

}  // namespace
}  // namespace kestrum::platform::wayland
