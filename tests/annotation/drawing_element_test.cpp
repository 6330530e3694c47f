/*
 * Checks drawing elements as immutable values: equality, hashing, partial copies, sharing between
 * copies and text forms. Elements are built from base() with the options of full(), and most cases
 * alter one field of that reference element to see whether equality or the hash notices. Equality
 * goes by content, except that mosaic blocks count by identity and the text border fields are
 * ignored. isSameRecord is the stricter question of whether two elements share one record.
 */
#include "element_printing.h"

#include "features/editor/drawing_element.h"
#include "features/editor/resize_handle.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

using namespace kestrum::app;

namespace {

const QColor red(255, 0, 0);
const MosaicBlockRef block = makeMosaicBlock({0.5, 0.5}, QColor(10, 20, 30), 0.02);
// Same content as block but a separate object, to show that blocks are compared by reference.
const MosaicBlockRef twin = makeMosaicBlock({0.5, 0.5}, QColor(10, 20, 30), 0.02);

// Fixes type, points, width and colour, so two calls differ only in the options they are given.
DrawingElement base(DrawingElementOptions options = {})
{
    return DrawingElement(DrawingType::mosaic, {0.1, 0.2}, {0.3, 0.4}, 4, red, std::move(options));
}

// Sets the optional fields that equality looks at and leaves the border ones out. The block is the
// shared one, so two calls give equal elements.
DrawingElementOptions full()
{
    return {.pathPoints = PointList{{0.1, 0.2}, {0.3, 0.4}},
            .mosaicBlocks = MosaicBlockList{block},
            .text = QStringLiteral("note"),
            .textWidth = 40.5,
            .textHeight = 15};
}

struct EqualityCase {
    const char* name;
    // A function instead of an element, so that each case builds its own record and equality
    // cannot come from sharing one.
    std::function<DrawingElement()> other;
    bool equal;
};

class ElementEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(ElementEquality, ComparesEveryFieldButTheTextBorder)
{
    // The left side is the same in each case; the row supplies the right side.
    const DrawingElement a = base(full());
    const DrawingElement b = GetParam().other();
    EXPECT_EQ(a == b, GetParam().equal) << b.toString().toStdString();
    // Equality has to hold, or fail, in both directions.
    EXPECT_EQ(b == a, GetParam().equal);
    // The hash also takes in the border fields that equality leaves out, so equal hashes are
    // expected only when the other element has neither a border nor padding.
    if (GetParam().equal && !b.hasTextBorder() && !b.textPadding()) {
        EXPECT_EQ(qHash(a), qHash(b));
    }
}

// Applies a change to a fresh full() set, so a case states just the field in which it differs.
DrawingElementOptions fullWith(const std::function<void(DrawingElementOptions&)>& change)
{
    DrawingElementOptions o = full();
    change(o);
    return o;
}

// An absent optional and an empty one are different values: "absent path" and "empty path" both
// compare unequal to the full element. The two block rows separate identity from content: an
// equal-looking twin makes the elements differ, while the same block in a newly built list does
// not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElementEquality,
    ::testing::Values(
        EqualityCase{"same values", [] { return base(full()); }, true},
        EqualityCase{"text border ignored",
                     [] {
                         // Changes all four border fields at once, and the elements must still be
                         // equal.
                         return base(fullWith([](auto& o) {
                             o.hasTextBorder = true;
                             o.textBorderColor = QColor(Qt::blue);
                             o.textBorderWidth = 2;
                             o.textPadding = 3;
                         }));
                     },
                     true},
        EqualityCase{"type",
                     [] { return DrawingElement(DrawingType::draw, {0.1, 0.2}, {0.3, 0.4}, 4, red, full()); },
                     false},
        EqualityCase{"start",
                     [] { return DrawingElement(DrawingType::mosaic, {0.1, 0.25}, {0.3, 0.4}, 4, red, full()); },
                     false},
        EqualityCase{"end",
                     [] { return DrawingElement(DrawingType::mosaic, {0.1, 0.2}, {0.3, 0.41}, 4, red, full()); },
                     false},
        EqualityCase{"tiny difference in a point",
                     [] {
                         // Coordinates are compared exactly. QPointF's own == is approximate and
                         // would take 0.1 and 0.1 + 1e-15 for the same, so using it in the
                         // element's comparison would break this case.
                         return DrawingElement(DrawingType::mosaic, {0.1 + 1e-15, 0.2}, {0.3, 0.4}, 4, red, full());
                     },
                     false},
        EqualityCase{"width",
                     [] { return DrawingElement(DrawingType::mosaic, {0.1, 0.2}, {0.3, 0.4}, 5, red, full()); },
                     false},
        EqualityCase{"colour",
                     [] {
                         // One step in one channel is enough to make the colours differ.
                         return DrawingElement(DrawingType::mosaic, {0.1, 0.2}, {0.3, 0.4}, 4, QColor(254, 0, 0),
                                               full());
                     },
                     false},
        EqualityCase{"path point", [] { return base(fullWith([](auto& o) { o.pathPoints = PointList{{0.1, 0.2}, {0.3, 0.5}}; })); }, false},
        EqualityCase{"path length", [] { return base(fullWith([](auto& o) { o.pathPoints = PointList{{0.1, 0.2}}; })); }, false},
        EqualityCase{"absent path", [] { return base(fullWith([](auto& o) { o.pathPoints.reset(); })); }, false},
        EqualityCase{"empty path", [] { return base(fullWith([](auto& o) { o.pathPoints = PointList{}; })); }, false},
        EqualityCase{"block of equal content", [] { return base(fullWith([](auto& o) { o.mosaicBlocks = MosaicBlockList{twin}; })); }, false},
        EqualityCase{"same block in a new list", [] { return base(fullWith([](auto& o) { o.mosaicBlocks = MosaicBlockList{block}; })); }, true},
        EqualityCase{"absent blocks", [] { return base(fullWith([](auto& o) { o.mosaicBlocks.reset(); })); }, false},
        EqualityCase{"text", [] { return base(fullWith([](auto& o) { o.text = QStringLiteral("Note"); })); }, false},
        EqualityCase{"absent text", [] { return base(fullWith([](auto& o) { o.text.reset(); })); }, false},
        EqualityCase{"text width", [] { return base(fullWith([](auto& o) { o.textWidth = 40; })); }, false},
        EqualityCase{"absent text height", [] { return base(fullWith([](auto& o) { o.textHeight.reset(); })); }, false}),
    [](const auto& info) {
        // GoogleTest needs names without spaces or punctuation, so "path point" becomes
        // "path_point". Two names that differ only in such characters would collide.
        std::string name = info.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

TEST(DrawingElement, AbsentPathsAreEqualAndHashAlike)
{
    const DrawingElement a(DrawingType::rectangle, {1, 2}, {3, 4}, 2, red);
    const DrawingElement b(DrawingType::rectangle, {1, 2}, {3, 4}, 2, red);
    // Has a path without points, whereas the two elements above have no path at all.
    const DrawingElement empty(DrawingType::rectangle, {1, 2}, {3, 4}, 2, red, {.pathPoints = PointList{}});
    EXPECT_EQ(a, b);
    // Equal, yet built separately, so they do not share a record.
    EXPECT_FALSE(a.isSameRecord(b));
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, empty);
    EXPECT_NE(qHash(a), qHash(empty));
    // The equal pair collapses into one entry and the empty-path element stays apart, which needs
    // equality and hash to agree.
    EXPECT_EQ(QSet<DrawingElement>({a, b, empty}).size(), 2);
}

TEST(DrawingElement, HashCoversEveryField)
{
    const DrawingElement plain = base(full());
    // Hashes the reference element after one option has been changed, so a difference can come
    // from that option alone.
    const auto hashWith = [](const std::function<void(DrawingElementOptions&)>& change) {
        return qHash(base(fullWith(change)));
    };
    EXPECT_EQ(qHash(plain), qHash(base(full())));
    // The seed takes part in the result: the same seed gives equal elements the same hash, and the
    // next check wants another seed to change it.
    EXPECT_EQ(qHash(plain, 7), qHash(base(full()), 7));
    EXPECT_NE(qHash(plain), qHash(plain, 7));
    EXPECT_NE(qHash(plain), hashWith([](auto& o) { o.hasTextBorder = true; }));
    EXPECT_NE(qHash(plain), hashWith([](auto& o) { o.textBorderColor = QColor(Qt::blue); }));
    EXPECT_NE(qHash(plain), hashWith([](auto& o) { o.textBorderWidth = 1; }));
    EXPECT_NE(qHash(plain), hashWith([](auto& o) { o.textPadding = 1; }));
    EXPECT_NE(qHash(plain), hashWith([](auto& o) { o.textHeight = 16; }));
    // The twin has the same content, so the hash must follow the block's identity, as equality
    // does.
    EXPECT_NE(qHash(plain), hashWith([](auto& o) { o.mosaicBlocks = MosaicBlockList{twin}; }));
    EXPECT_NE(qHash(plain), qHash(DrawingElement(DrawingType::mosaic, {0.1, 0.2}, {0.3, 0.4}, 5, red, full())));
    // Negative zero equals zero, so it must hash alike.
    EXPECT_EQ(qHash(DrawingElement(DrawingType::arrow, {0.0, 1}, {2, 3}, 1, red)),
              qHash(DrawingElement(DrawingType::arrow, {-0.0, 1}, {2, 3}, 1, red)));
}

TEST(DrawingElement, CopyWithReplacesOnlyWhatIsGiven)
{
    const DrawingElement text(DrawingType::text, {5, 6}, {5, 6}, 3, red,
                              {.text = QStringLiteral("hello"), .hasTextBorder = true,
                               .textBorderColor = QColor(Qt::blue), .textBorderWidth = 2,
                               .textPadding = 4, .textWidth = 30, .textHeight = 16});

    // With nothing given, the copy is still a new record, and it drops the border fields. It
    // compares equal to the source all the same, because equality ignores those.
    const DrawingElement kept = text.copyWith({});
    EXPECT_EQ(kept, text);
    EXPECT_FALSE(kept.isSameRecord(text));
    EXPECT_EQ(kept.text(), QStringLiteral("hello"));
    EXPECT_EQ(kept.textWidth(), 30);
    EXPECT_FALSE(kept.hasTextBorder());
    EXPECT_FALSE(kept.textBorderColor());
    EXPECT_FALSE(kept.textBorderWidth());
    EXPECT_FALSE(kept.textPadding());
    // An empty option means "keep the old value", so copyWith cannot be used to clear a field.
    EXPECT_EQ(text.copyWith({.text = std::nullopt}).text(), QStringLiteral("hello"));

    const PointList path{{1, 1}, {2, 2}};
    const MosaicBlockList blocks{block};
    const DrawingElement changed = text.copyWith({.startPoint = QPointF(7, 8),
                                                  .endPoint = QPointF(9, 10),
                                                  .pathPoints = path,
                                                  .mosaicBlocks = blocks,
                                                  .text = QStringLiteral("bye"),
                                                  .textWidth = 20,
                                                  .textHeight = 12});
    // Type, stroke width and stroke colour are carried over from the source.
    EXPECT_EQ(changed.type(), DrawingType::text);
    EXPECT_EQ(changed.strokeWidth(), 3);
    EXPECT_EQ(changed.strokeColor(), red);
    EXPECT_EQ(changed.startPoint(), QPointF(7, 8));
    EXPECT_EQ(changed.endPoint(), QPointF(9, 10));
    EXPECT_EQ(changed.pathPoints(), path);
    EXPECT_EQ(changed.mosaicBlocks(), blocks);
    EXPECT_EQ(changed.text(), QStringLiteral("bye"));
    EXPECT_EQ(changed.textWidth(), 20);
    EXPECT_EQ(changed.textHeight(), 12);
    // The original record is untouched.
    EXPECT_EQ(text.startPoint(), QPointF(5, 6));
    EXPECT_EQ(text.text(), QStringLiteral("hello"));
    // The border is missing from the copies only; the source keeps its own.
    EXPECT_TRUE(text.hasTextBorder());
}

TEST(DrawingElement, CopiesShareTheRecord)
{
    const DrawingElement a(DrawingType::circle, {1, 2}, {3, 4}, 2, red);
    DrawingElement b = a;
    EXPECT_TRUE(b.isSameRecord(a));
    // Starts as a different kind of element, so the check after the assignment proves that the old
    // record was replaced.
    DrawingElement c(DrawingType::arrow, {0, 0}, {1, 1}, 1, red);
    c = std::move(b);
    EXPECT_TRUE(c.isSameRecord(a));
    EXPECT_EQ(b.type(), DrawingType::circle);  // a moved-from element stays usable
}

TEST(DrawingElement, TextForms)
{
    // Enum values print with their type name in front, unlike drawingTypeName, which gives the
    // bare tool name.
    EXPECT_EQ(toString(DrawingType::rectangle), QStringLiteral("DrawingType.rectangle"));
    EXPECT_EQ(toString(DrawingType::text), QStringLiteral("DrawingType.text"));
    EXPECT_EQ(toString(ResizeHandle::topLeft), QStringLiteral("ResizeHandle.topLeft"));
    EXPECT_EQ(toString(ResizeHandle::bottomCenter), QStringLiteral("ResizeHandle.bottomCenter"));
    // In the order of the enum: the loop expects entry i to have the integer value i, so inserting
    // or reordering a kind breaks it.
    const QStringList tools = {"rectangle", "circle", "arrow", "draw", "mosaic", "text"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(int(allDrawingTypes[i]), i);
        EXPECT_EQ(drawingTypeName(allDrawingTypes[i]), tools[i]);
        // Name and kind must convert both ways to the same pair.
        EXPECT_EQ(drawingTypeFromName(tools[i]), allDrawingTypes[i]);
    }
    EXPECT_FALSE(drawingTypeFromName(QStringLiteral("Rectangle")));
    // Pins the integer value, so a handle inserted before this one fails here.
    EXPECT_EQ(int(ResizeHandle::bottomRight), 7);

    const DrawingElement rect(DrawingType::rectangle, {1, 2.5}, {3, 4}, 2, red);
    // Absent optionals print as null, whole numbers lose their decimals (1, but 2.5), and the
    // colour is written with alpha first, so opaque red reads #ffff0000.
    EXPECT_EQ(rect.toString(),
              QStringLiteral("DrawingElement(type: DrawingType.rectangle, startPoint: Point(1, 2.5), "
                             "endPoint: Point(3, 4), strokeWidth: 2, strokeColor: Color(#ffff0000), "
                             "pathPoints: null, mosaicBlocks: null, text: null, hasTextBorder: false, "
                             "textBorderColor: null, textBorderWidth: null, textPadding: null, "
                             "textWidth: null, textHeight: null)"));
    // The filled-in counterpart is checked in pieces: the beginning, the lists with the text, and
    // the end.
    const QString mosaic = base(full()).toString();
    EXPECT_TRUE(mosaic.startsWith(QStringLiteral("DrawingElement(type: DrawingType.mosaic, ")));
    // Lists print in brackets, and blocks print their content, not their identity. The colour (10,
    // 20, 30) becomes 0a, 14, 1e after the alpha ff.
    EXPECT_TRUE(mosaic.contains(QStringLiteral(
        "pathPoints: [Point(0.1, 0.2), Point(0.3, 0.4)], mosaicBlocks: [MosaicBlock(position: "
        "Point(0.5, 0.5), color: Color(#ff0a141e), size: 0.02)], text: note, hasTextBorder: false")))
        << mosaic.toStdString();
    EXPECT_TRUE(mosaic.endsWith(QStringLiteral("textWidth: 40.5, textHeight: 15)")));
}

}  // namespace
