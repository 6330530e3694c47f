/*
 * Builds, copies, compares, hashes and prints annotation records. An element holds only a shared
 * pointer to constant data, so a change goes through copyWith, which assembles a new record from
 * the old one and the replacements. The one thing filled in later is the text's measured size: it
 * sits in a separate shared object that textLayoutSize fills on first use and that copyWith hands
 * on while text and width limit stay the same. Equality and hashing are built from the small
 * helpers at the top.
 */
#include "features/editor/drawing_element.h"

#include "features/editor/annotation_text_layout.h"
#include "features/editor/record_text.h"

#include <QHashFunctions>
#include <QStringList>

namespace kestrum::app {

namespace {

using ::qHash;

// Exact comparison: equal records must hash alike, which a fuzzy compare of
// coordinates cannot give.
bool samePoint(QPointF a, QPointF b)
{
    return a.x() == b.x() && a.y() == b.y();
}

// Two absent paths are equal, but an absent path differs from a present empty one. The points must
// agree one by one in order, so the same stroke stored backwards is a different path.
bool samePath(const std::optional<PointList>& a, const std::optional<PointList>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->size() != b->size())
        return false;
    for (qsizetype i = 0; i < a->size(); ++i) {
        if (!samePoint(a->at(i), b->at(i)))
            return false;
    }
    return true;
}

// Follows the rules of samePath, but entries are compared as references: two separately made
// blocks with the same contents count as different.
bool sameBlocks(const std::optional<MosaicBlockList>& a, const std::optional<MosaicBlockList>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->size() != b->size())
        return false;
    for (qsizetype i = 0; i < a->size(); ++i) {
        if (a->at(i) != b->at(i))
            return false;
    }
    return true;
}

// +0.0 turns -0.0 into 0.0, which compares equal to it.
size_t hashNumber(double value, size_t seed)
{
    return qHash(value + 0.0, seed);
}

// The hash of x seeds the hash of y, so the order matters and (1, 2) and (2, 1) are not mixed
// alike.
size_t hashPoint(QPointF p, size_t seed)
{
    return hashNumber(p.y(), hashNumber(p.x(), seed));
}

// The colour model goes in beside the 16-bit channels, because colours with the same channels in
// different models are not equal to QColor.
size_t hashColor(const QColor& c, size_t seed)
{
    return qHashMulti(seed, int(c.spec()), quint64(c.rgba64()));
}

template <typename T, typename Hash>
size_t hashOptional(const std::optional<T>& value, size_t seed, Hash hash)
{
    // Presence is mixed in before the value, so an absent field and one holding 0 or an empty list
    // feed different data into the hash.
    seed = qHash(value.has_value(), seed);
    return value ? hash(*value, seed) : seed;
}

}  // namespace

DrawingElement::DrawingElement(DrawingType type, QPointF startPoint, QPointF endPoint,
                               int strokeWidth, const QColor& strokeColor,
                               DrawingElementOptions options)
    : d(makeData(type, startPoint, endPoint, strokeWidth, strokeColor, std::move(options)))
{
}

std::shared_ptr<const DrawingElement::Data> DrawingElement::makeData(
    DrawingType type, QPointF startPoint, QPointF endPoint, int strokeWidth,
    const QColor& strokeColor, DrawingElementOptions options)
{
    // Must run before options is moved into the record below, since it looks at options.text. An
    // empty but present text gets a measure too.
    auto measure = options.text ? std::make_shared<TextMeasure>() : nullptr;
    return std::make_shared<const Data>(Data{type, startPoint, endPoint, strokeWidth, strokeColor,
                                             std::move(options), std::move(measure)});
}

DrawingElement DrawingElement::copyWith(const DrawingElementChanges& changes) const
{
    // Starts from defaults and takes over only the fields listed below, which is how the
    // text-border fields are reset.
    DrawingElementOptions options;
    const DrawingElementOptions& o = d->options;
    // The test here and below is for presence, not for the value: an empty list, an empty text or
    // a width of 0 given in changes does replace the old one.
    options.pathPoints = changes.pathPoints ? changes.pathPoints : o.pathPoints;
    options.mosaicBlocks = changes.mosaicBlocks ? changes.mosaicBlocks : o.mosaicBlocks;
    options.text = changes.text ? changes.text : o.text;
    options.textWidth = changes.textWidth ? changes.textWidth : o.textWidth;
    options.textHeight = changes.textHeight ? changes.textHeight : o.textHeight;
    // The old measure is shared unless a text is given or the width limit really changes: passing
    // 120 over 120 keeps it, 150 over 120 starts an unmeasured one. The size code also affects the
    // layout, but a copy cannot change it.
    std::shared_ptr<TextMeasure> measure = d->textMeasure;
    // The width limit takes part in the layout as much as the text.
    if (changes.text || (changes.textWidth && changes.textWidth != o.textWidth))
        measure = std::make_shared<TextMeasure>();
    return DrawingElement(std::make_shared<const Data>(
        Data{d->type, changes.startPoint.value_or(d->startPoint), changes.endPoint.value_or(d->endPoint),
             d->strokeWidth, d->strokeColor, std::move(options), std::move(measure)}));
}

DrawingElement::DrawingElement(std::shared_ptr<const Data> data)
    : d(std::move(data))
{
}

QSizeF DrawingElement::textLayoutSize() const
{
    // Without a measure the record has no text, so there is nothing to lay out.
    if (!d->textMeasure)
        return {};
    // The record is constant but the measure it points to is not, so the size stored here is seen
    // at once by the other elements sharing that measure.
    if (!d->textMeasure->size)
        d->textMeasure->size =
            AnnotationTextLayout(*d->options.text, d->strokeWidth, AnnotationTextLayout::LineHeight::natural,
                                 d->options.textWidth)
                .size();
    return *d->textMeasure->size;
}

bool operator==(const DrawingElement& a, const DrawingElement& b)
{
    // Copies of one record are equal without looking at any field, which spares long paths a
    // point-by-point comparison.
    if (a.d == b.d)
        return true;
    const auto& x = *a.d;
    const auto& y = *b.d;
    return x.type == y.type && samePoint(x.startPoint, y.startPoint)
        && samePoint(x.endPoint, y.endPoint) && x.strokeWidth == y.strokeWidth
        && x.strokeColor == y.strokeColor && samePath(x.options.pathPoints, y.options.pathPoints)
        && sameBlocks(x.options.mosaicBlocks, y.options.mosaicBlocks)
        && x.options.text == y.options.text && x.options.textWidth == y.options.textWidth
        && x.options.textHeight == y.options.textHeight;
}

size_t qHash(const DrawingElement& e, size_t seed)
{
    using ::qHash;
    // The seed runs through all the fields in turn, each result seeding the next, so moving a line
    // changes the hash values.
    seed = qHash(int(e.type()), seed);
    seed = hashPoint(e.startPoint(), seed);
    seed = hashPoint(e.endPoint(), seed);
    seed = qHash(e.strokeWidth(), seed);
    seed = hashColor(e.strokeColor(), seed);
    seed = hashOptional(e.pathPoints(), seed, [](const PointList& points, size_t s) {
        for (QPointF p : points)
            s = hashPoint(p, s);
        // The count is mixed in after the points, so an empty path still contributes a 0.
        return qHash(points.size(), s);
    });
    seed = hashOptional(e.mosaicBlocks(), seed, [](const MosaicBlockList& blocks, size_t s) {
        // Blocks are hashed by address, matching their comparison by reference; the hash therefore
        // means nothing outside the running process.
        for (const MosaicBlockRef& block : blocks)
            s = qHash(quintptr(block.get()), s);
        return qHash(blocks.size(), s);
    });
    seed = hashOptional(e.text(), seed, [](const QString& t, size_t s) { return qHash(t, s); });
    seed = qHash(e.hasTextBorder(), seed);
    seed = hashOptional(e.textBorderColor(), seed, hashColor);
    seed = hashOptional(e.textBorderWidth(), seed, hashNumber);
    seed = hashOptional(e.textPadding(), seed, hashNumber);
    seed = hashOptional(e.textWidth(), seed, hashNumber);
    seed = hashOptional(e.textHeight(), seed, hashNumber);
    return seed;
}

QString DrawingElement::toString() const
{
    namespace rt = record_text;
    const auto num = [](double v) { return rt::number(v); };
    const auto color = [](const QColor& c) { return rt::color(c); };
    const auto pointList = [](const PointList& points) { return rt::list(points, rt::point); };
    const auto blockList = [](const MosaicBlockList& blocks) {
        return rt::list(blocks, [](const MosaicBlockRef& b) { return b->toString(); });
    };
    // The app:: prefix is needed for the type, because inside this member the plain name toString
    // finds the member itself.
    const QStringList fields = {
        QStringLiteral("type: ") + app::toString(type()),
        QStringLiteral("startPoint: ") + rt::point(startPoint()),
        QStringLiteral("endPoint: ") + rt::point(endPoint()),
        QStringLiteral("strokeWidth: ") + rt::number(strokeWidth()),
        QStringLiteral("strokeColor: ") + rt::color(strokeColor()),
        QStringLiteral("pathPoints: ") + rt::optional(pathPoints(), pointList),
        QStringLiteral("mosaicBlocks: ") + rt::optional(mosaicBlocks(), blockList),
        QStringLiteral("text: ") + rt::optional(text(), rt::string),
        QStringLiteral("hasTextBorder: ") + rt::boolean(hasTextBorder()),
        QStringLiteral("textBorderColor: ") + rt::optional(textBorderColor(), color),
        QStringLiteral("textBorderWidth: ") + rt::optional(textBorderWidth(), num),
        QStringLiteral("textPadding: ") + rt::optional(textPadding(), num),
        QStringLiteral("textWidth: ") + rt::optional(textWidth(), num),
        QStringLiteral("textHeight: ") + rt::optional(textHeight(), num),
    };
    return QStringLiteral("DrawingElement(") + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace kestrum::app
