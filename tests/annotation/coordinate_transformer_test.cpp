/*
 * Checks the conversion between image fractions and absolute coordinates, for single points and
 * for whole elements. Both directions clamp to the image when bounds are given and hand the input
 * back unchanged when they are not. Element conversion applies the point rule to every position
 * and scales mosaic block sizes by the image width, but leaves stroke and text sizes alone.
 */
#include "element_printing.h"

#include "features/editor/coordinate_transformer.h"

#include <gtest/gtest.h>

using namespace kestrum::app;

namespace {

using CT = CoordinateTransformer;

// Spans x 100 to 600 and y 50 to 300. The offsets and the unequal sides make a swapped axis or a
// forgotten origin show up.
const QRectF bounds(100, 50, 500, 250);

struct PointCase {
    QPointF in;
    QPointF out;
};

TEST(CoordinateTransformer, AbsoluteToRelativeClampsOntoTheImage)
{
    // The last row works out as (225 - 100) / 500 = 0.25 and (400 - 50) / 250 = 1.4, which is
    // clamped to 1. Each axis is clamped on its own.
    const PointCase cases[] = {
        {{100, 50}, {0, 0}},
        {{600, 300}, {1, 1}},
        {{350, 175}, {0.5, 0.5}},
        {{70, 175}, {0, 0.5}},      // 30 pixels left of the image
        {{700, 20}, {1, 0}},        // beyond the right and above the top
        {{225, 400}, {0.25, 1}},
    };
    for (const auto& c : cases) {
        const QPointF r = CT::absoluteToRelative(c.in, bounds);
        EXPECT_DOUBLE_EQ(r.x(), c.out.x()) << c.in.x() << "," << c.in.y();
        EXPECT_DOUBLE_EQ(r.y(), c.out.y()) << c.in.x() << "," << c.in.y();
    }
}

TEST(CoordinateTransformer, RelativeToAbsoluteClampsIntoTheUnitSquare)
{
    // The last row works out as 100 + 0.25 × 500 = 225 and 50 + 0.75 × 250 = 237.5.
    const PointCase cases[] = {
        {{0, 0}, {100, 50}},
        {{1, 1}, {600, 300}},
        {{1.5, 0.5}, {600, 175}},   // shown on the right edge at half height
        {{-0.2, 2}, {100, 300}},
        {{0.25, 0.75}, {225, 237.5}},
    };
    for (const auto& c : cases) {
        const QPointF a = CT::relativeToAbsolute(c.in, bounds);
        EXPECT_DOUBLE_EQ(a.x(), c.out.x()) << c.in.x() << "," << c.in.y();
        EXPECT_DOUBLE_EQ(a.y(), c.out.y()) << c.in.x() << "," << c.in.y();
    }
}

TEST(CoordinateTransformer, WithoutBoundsEverythingPassesThrough)
{
    const DrawingElement e(DrawingType::draw, {2, 3}, {4, 5}, 2, Qt::red, {.pathPoints = PointList{{2, 3}, {4, 5}}});
    // Stricter than equality: the very same record must come back, not a rebuilt copy.
    EXPECT_TRUE(CT::convertElementToAbsolute(e).isSameRecord(e));
    EXPECT_TRUE(CT::convertElementToRelative(e, std::nullopt).isSameRecord(e));
    EXPECT_EQ(CT::absoluteToRelative({-30, 900}), QPointF(-30, 900));
    EXPECT_EQ(CT::relativeToAbsolute({1.5, -2}), QPointF(1.5, -2));
}

TEST(CoordinateTransformer, ConvertsEveryPointAndBlockButNoWidths)
{
    const MosaicBlockRef cell = makeMosaicBlock({0.5, 0.5}, QColor(1, 2, 3), 0.02);
    // The end x of 1.5 lies outside the image on purpose, to show below that clamping loses it.
    const DrawingElement relative(DrawingType::mosaic, {0, 0}, {1.5, 0.5}, 3, Qt::blue,
                                  {.pathPoints = PointList{{0, 0}, {0.5, 1}},
                                   .mosaicBlocks = MosaicBlockList{cell},
                                   .hasTextBorder = true,
                                   .textWidth = 33,
                                   .textHeight = 11});
    const DrawingElement absolute = CT::convertElementToAbsolute(relative, bounds);
    EXPECT_EQ(absolute.type(), DrawingType::mosaic);
    EXPECT_EQ(absolute.startPoint(), QPointF(100, 50));
    EXPECT_EQ(absolute.endPoint(), QPointF(600, 175));
    EXPECT_EQ(absolute.pathPoints(), (PointList{{100, 50}, {350, 300}}));
    ASSERT_EQ(absolute.mosaicBlocks()->size(), 1);
    const MosaicBlock& a = *absolute.mosaicBlocks()->at(0);
    EXPECT_EQ(a.position, QPointF(350, 175));
    EXPECT_EQ(a.color, QColor(1, 2, 3));
    EXPECT_DOUBLE_EQ(a.size, 10);  // 0.02 of a 500 pixel wide image, whatever its height
    // Compares references: conversion builds a new block and leaves the shared original as it was.
    EXPECT_NE(absolute.mosaicBlocks()->at(0), cell);
    EXPECT_EQ(absolute.strokeWidth(), 3);
    EXPECT_EQ(absolute.textWidth(), 33);
    EXPECT_EQ(absolute.textHeight(), 11);
    // The source has its border flag set, but the converted element does not carry it over.
    EXPECT_FALSE(absolute.hasTextBorder());

    const DrawingElement back = CT::convertElementToRelative(absolute, bounds);
    EXPECT_EQ(back.startPoint(), QPointF(0, 0));
    EXPECT_EQ(back.endPoint(), QPointF(1, 0.5));  // the clamped value, not the stored 1.5
    // 10 / 500 gives 0.02 again, so block sizes survive the round trip.
    EXPECT_DOUBLE_EQ(back.mosaicBlocks()->at(0)->size, 0.02);
    EXPECT_EQ(back.pathPoints(), (PointList{{0, 0}, {0.5, 1}}));

    // Same width, eight times the height: the block size must still be 10.
    const QRectF tall(0, 0, 500, 2000);
    EXPECT_DOUBLE_EQ(CT::convertElementToAbsolute(relative, tall).mosaicBlocks()->at(0)->size, 10);
}

TEST(CoordinateTransformer, AbsentListsStayAbsent)
{
    const DrawingElement text(DrawingType::text, {0.5, 0.5}, {0.5, 0.5}, 4, Qt::black,
                              {.text = QStringLiteral("hi")});
    const DrawingElement absolute = CT::convertElementToAbsolute(text, bounds);
    // A missing list must not turn into an empty one, since element equality tells the two apart.
    EXPECT_FALSE(absolute.pathPoints());
    EXPECT_FALSE(absolute.mosaicBlocks());
    EXPECT_EQ(absolute.text(), QStringLiteral("hi"));
    EXPECT_EQ(absolute.startPoint(), QPointF(350, 175));
}

TEST(CoordinateTransformer, AnImageWithoutExtentStoresNoNaN)
{
    const QRectF flat(10, 10, 0, 0);
    const QPointF r = CT::absoluteToRelative({40, 5}, flat);
    // Dividing by the zero width and height would give infinities here, and 0 / 0 a NaN; the
    // result is 0 on both axes instead.
    EXPECT_EQ(r, QPointF(0, 0));
    const DrawingElement e(DrawingType::mosaic, {1, 1}, {2, 2}, 2, Qt::red,
                           {.mosaicBlocks = MosaicBlockList{makeMosaicBlock({1, 1}, Qt::red, 12)}});
    // The block size of 12 would be divided by the same zero width, and it becomes 0 too.
    EXPECT_EQ(CT::convertElementToRelative(e, flat).mosaicBlocks()->at(0)->size, 0);
}

}  // namespace
