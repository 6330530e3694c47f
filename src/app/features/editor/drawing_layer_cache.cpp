/*
 * Splits the element list at the selected entry and paints the parts bottom up: cached lower
 * layer, live selected element, cached upper layer, live current element. Each Layer decides by
 * itself whether its image can be kept, extended with added elements or has to be rebuilt. Every
 * part is painted as a list starting at 0, so the selection and the text being edited are re-based
 * for it.
 */
#include "features/editor/drawing_layer_cache.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrum::app {

namespace {

// The editor rebuilds its absolute elements from the relative ones now and
// then, so equal records count as unchanged, not only the very same ones.
bool same(const DrawingElement& a, const DrawingElement& b) { return a.isSameRecord(b) || a == b; }

bool startsWith(const DrawingElementList& list, const DrawingElementList& prefix)
{
    if (prefix.size() > list.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (!same(list.at(i), prefix.at(i)))
            return false;
    }
    return true;
}

bool holdsText(const DrawingElementList& elements)
{
    return std::any_of(elements.begin(), elements.end(),
                       [](const DrawingElement& e) { return e.type() == DrawingType::text; });
}

std::optional<qsizetype> shifted(std::optional<qsizetype> index, qsizetype from, qsizetype count)
{
    // With from 3 and count 4, index 5 becomes 2, while 2 and 7 lie outside the part and give
    // none.
    if (!index || *index < from || *index >= from + count)
        return std::nullopt;
    return *index - from;
}

}  // namespace

void DrawingLayerCache::clear()
{
    below_ = {};
    above_ = {};
}

void DrawingLayerCache::paint(QPainter& canvas, const DrawingPainter& painter, QSizeF size, const Backdrop& backdrop)
{
    const QTransform device = canvas.deviceTransform();
    if (size.isEmpty() || device.type() > QTransform::TxScale || !canvas.device()) {
        if (backdrop)
            backdrop(canvas);
        painter.paint(canvas, size);
        return;
    }
    const double ratio = canvas.device()->devicePixelRatioF();
    const DrawingElementList& elements = painter.elements;
    const qsizetype count = elements.size();
    // An index outside the list counts as no selection, which puts every element in the lower
    // layer.
    const std::optional<qsizetype> live =
        painter.selectedIndex && *painter.selectedIndex >= 0 && *painter.selectedIndex < count
            ? painter.selectedIndex
            : std::nullopt;
    const qsizetype split = live ? *live : count;

    below_.paint(canvas, elements.mid(0, split), shifted(painter.editingTextIndex, 0, split), size, ratio, backdrop);

    if (live) {
        DrawingPainter selected = painter;
        selected.elements = {elements.at(*live)};
        selected.selectedIndex = 0;
        selected.editingTextIndex = shifted(painter.editingTextIndex, *live, 1);
        // The current element is painted last, above the upper layer; left in here it would be
        // drawn twice.
        selected.currentElement.reset();
        selected.paint(canvas, size);
        // No backdrop is passed, as it would cover what has been painted so far.
        above_.paint(canvas, elements.mid(split + 1), shifted(painter.editingTextIndex, split + 1, count - split - 1),
                     size, ratio, {});
    } else {
        above_ = {};
    }

    if (painter.currentElement) {
        DrawingPainter current;
        current.currentElement = painter.currentElement;
        current.paint(canvas, size);
    }
}

void DrawingLayerCache::Layer::paint(QPainter& canvas, const DrawingElementList& elements,
                                     std::optional<qsizetype> leftOutNow, QSizeF size, double ratio,
                                     const Backdrop& backdrop)
{
    if ((elements.isEmpty() && !backdrop) || (!backdrop && holdsText(elements))) {
        *this = {};
        if (!elements.isEmpty()) {
            DrawingPainter direct;
            direct.elements = elements;
            direct.editingTextIndex = leftOutNow;
            direct.paint(canvas, size);
        }
        return;
    }
    // Rounded up so that a fractional size is fully covered: a width of 100.5 at ratio 1.5 is
    // 150.75 and takes 151 pixels.
    const QSize pixels(static_cast<int>(std::ceil(size.width() * ratio)),
                       static_cast<int>(std::ceil(size.height() * ratio)));
    // Pixels can be added but not taken out, so what was painted must be the start of the new
    // list: with A, B in the image, A, B, C can reuse it and A, C cannot.
    const bool reusable = !image.isNull() && image.size() == pixels && image.devicePixelRatio() == ratio &&
                          leftOut == leftOutNow && overBackdrop == bool(backdrop) && startsWith(elements, painted);
    if (!reusable) {
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        // With nothing counted as painted, the step below paints every element from index 0.
        painted.clear();
        if (backdrop) {
            // The block ends this painter before the next one opens, as a QImage takes only one
            // active painter at a time.
            QPainter onLayer(&image);
            backdrop(onLayer);
        }
    }
    if (painted.size() < elements.size()) {
        DrawingPainter fresh;
        fresh.elements = elements.mid(painted.size());
        fresh.editingTextIndex = leftOutNow ? shifted(leftOutNow, painted.size(), fresh.elements.size())
                                            : std::nullopt;
        QPainter onLayer(&image);
        fresh.paint(onLayer, size);
    }
    // Recorded only now, because the steps above need to know what the image held before this
    // call.
    painted = elements;
    leftOut = leftOutNow;
    overBackdrop = bool(backdrop);
    canvas.drawImage(QRectF(QPointF(0, 0), size), image);
}

}  // namespace kestrum::app
