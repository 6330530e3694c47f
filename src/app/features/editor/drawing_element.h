#pragma once

#include "features/editor/drawing_type.h"
#include "features/editor/mosaic_block.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace kestrum::app {

using PointList = QList<QPointF>;

// The optional fields of a new element, to be given by name:
//   DrawingElement(DrawingType::draw, p, p, 4, Qt::red, {.pathPoints = PointList{p}})
struct DrawingElementOptions {
    std::optional<PointList> pathPoints = std::nullopt;
    std::optional<MosaicBlockList> mosaicBlocks = std::nullopt;
    std::optional<QString> text = std::nullopt;
    bool hasTextBorder = false;
    std::optional<QColor> textBorderColor = std::nullopt;
    std::optional<double> textBorderWidth = std::nullopt;
    std::optional<double> textPadding = std::nullopt;
    std::optional<double> textWidth = std::nullopt;
    std::optional<double> textHeight = std::nullopt;
};

// What copyWith may replace. A field left empty keeps the current value, so a
// copy can never clear an optional field.
struct DrawingElementChanges {
    std::optional<QPointF> startPoint = std::nullopt;
    std::optional<QPointF> endPoint = std::nullopt;
    std::optional<PointList> pathPoints = std::nullopt;
    std::optional<MosaicBlockList> mosaicBlocks = std::nullopt;
    std::optional<QString> text = std::nullopt;
    std::optional<double> textWidth = std::nullopt;
    std::optional<double> textHeight = std::nullopt;
};

// One annotation: an immutable record. Copies share the same record, so they
// are cheap and keep its identity (isSameRecord); every change builds a new
// record with copyWith, which lets the old one serve as the "before" state of
// an undoable change.
//
// Points are relative to the displayed image in the editor's list and
// absolute (logical pixels of the surface) while hit testing and painting;
// strokeWidth, textWidth and textHeight are always logical pixels.
class DrawingElement final {
public:
    DrawingElement(DrawingType type, QPointF startPoint, QPointF endPoint, int strokeWidth,
                   const QColor& strokeColor, DrawingElementOptions options = {});
    // No move operations on purpose: a moved-from element would be empty, and
    // copying one costs a reference count.
    DrawingElement(const DrawingElement&) = default;
    DrawingElement& operator=(const DrawingElement&) = default;
    ~DrawingElement() = default;

    DrawingType type() const { return d->type; }
    // First corner, arrow tail, first stroke point or the text's top-left corner.
    QPointF startPoint() const { return d->startPoint; }
    // Opposite corner, arrow head or the latest pointer position of a stroke.
    QPointF endPoint() const { return d->endPoint; }
    // Line width; a text's size code; a mosaic's cell-size factor.
    int strokeWidth() const { return d->strokeWidth; }
    const QColor& strokeColor() const { return d->strokeColor; }
    const std::optional<PointList>& pathPoints() const { return d->options.pathPoints; }
    const std::optional<MosaicBlockList>& mosaicBlocks() const { return d->options.mosaicBlocks; }
    const std::optional<QString>& text() const { return d->options.text; }
    bool hasTextBorder() const { return d->options.hasTextBorder; }
    const std::optional<QColor>& textBorderColor() const { return d->options.textBorderColor; }
    const std::optional<double>& textBorderWidth() const { return d->options.textBorderWidth; }
    const std::optional<double>& textPadding() const { return d->options.textPadding; }
    const std::optional<double>& textWidth() const { return d->options.textWidth; }
    const std::optional<double>& textHeight() const { return d->options.textHeight; }

    // The text laid out in the annotation font of the size code, wrapped at
    // textWidth if it is wider (AnnotationTextLayout); an empty size without text. Laying out a text is
    // far dearer than any other hit test, so the size is measured once and
    // shared by every copy that keeps the text, converted ones included.
    // GUI thread only.
    QSizeF textLayoutSize() const;

    // A new record with the given replacements. Kind, width and colour never
    // change; the text-border fields go back to their defaults.
    DrawingElement copyWith(const DrawingElementChanges& changes) const;

    // True when both are copies of one record (not merely equal).
    bool isSameRecord(const DrawingElement& other) const { return d == other.d; }

    // Compares kind, points, width, colour, path (absent differs from empty),
    // mosaic blocks by identity, text, textWidth and textHeight, in that
    // order; the text-border fields take no part. Points compare exactly.
    friend bool operator==(const DrawingElement& a, const DrawingElement& b);

    // "DrawingElement(type: DrawingType.rectangle, startPoint: …, …)" with all
    // fourteen fields in declaration order.
    QString toString() const;

private:
    struct TextMeasure {
        std::optional<QSizeF> size;
    };
    struct Data {
        DrawingType type;
        QPointF startPoint;
        QPointF endPoint;
        int strokeWidth;
        QColor strokeColor;
        DrawingElementOptions options;
        // Present when there is a text; shared along copies with the same text.
        std::shared_ptr<TextMeasure> textMeasure;
    };
    explicit DrawingElement(std::shared_ptr<const Data> data);
    static std::shared_ptr<const Data> makeData(DrawingType type, QPointF startPoint,
                                                QPointF endPoint, int strokeWidth,
                                                const QColor& strokeColor,
                                                DrawingElementOptions options);
    std::shared_ptr<const Data> d;
};

// Combines all fourteen fields in declaration order. The text-border fields
// count here although equality ignores them; only construction ever sets them.
size_t qHash(const DrawingElement& element, size_t seed = 0);

using DrawingElementList = QList<DrawingElement>;

}  // namespace kestrum::app
