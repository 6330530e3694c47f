/*
 * Lays out annotation text on a fixed line grid, so that its size depends on the line count and
 * the widest line and not on the height of fallback glyphs. The constructor does the whole layout
 * once; size() and draw() then use the stored result.
 */
#include "core/widgets/drawing/annotation_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

#include <algorithm>

namespace kestrum::app {

int annotationFontSize(int sizeCode)
{
    if (sizeCode <= 2)
        return 12;
    if (sizeCode <= 4)
        return 16;
    if (sizeCode <= 6)
        return 20;
    return 24;
}

QFont annotationFont(int sizeCode)
{
    QFont font(QStringLiteral("Inter"));
    font.setFamilies({QStringLiteral("Inter"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(annotationFontSize(sizeCode));
    font.setWeight(QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

AnnotationTextLayout::AnnotationTextLayout(const QString& text, int sizeCode)
{
    QString lines = text;
    // QTextLayout breaks only at the Unicode line separator.
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFont font = annotationFont(sizeCode);
    // Taken from the pixel size, not from the font metrics, which grow with the face.
    const qreal lineHeight = font.pixelSize();
    layout_ = std::make_unique<QTextLayout>(lines, font);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);

    // The line box is one font size high; the baseline splits it in the
    // font's own ascent-to-descent proportion.
    const QFontMetricsF metrics(font);
    const qreal extent = metrics.ascent() + metrics.descent();
    // With a size of 16, an ascent of 15 and a descent of 5, the baseline lies at 16 * 15 / 20 =
    // 12. A font without extent puts it at the bottom of the box.
    const qreal baseline = extent > 0 ? lineHeight * metrics.ascent() / extent : lineHeight;

    qreal width = 0;
    int count = 0;
    layout_->beginLayout();
    for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
        line.setLineWidth(1e7);  // no wrapping: lines end only at separators
        // Subtracting the line's own ascent puts each baseline on the grid. With the numbers
        // above, a line with a taller ascent of 18 starts at -6 and still has its baseline at 12.
        line.setPosition(QPointF(0, count * lineHeight + baseline - line.ascent()));
        width = std::max(width, line.naturalTextWidth());
        ++count;
    }
    layout_->endLayout();
    size_ = QSizeF(width, count * lineHeight);
}

int AnnotationTextLayout::lineCount() const { return layout_->lineCount(); }

void AnnotationTextLayout::draw(QPainter& painter, QPointF topLeft, const QColor& color) const
{
    // Keeps the pen change from leaking into the caller's painting.
    painter.save();
    painter.setPen(color);
    layout_->draw(&painter, topLeft);
    painter.restore();
}

}  // namespace kestrum::app
