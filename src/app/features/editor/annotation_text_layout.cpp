/*
 * Splits a text into lines, measures them and paints them with the same metrics. The constructor
 * fixes font, line height, ascent and total size once, and draw() steps down the lines from those
 * values, so the measured and the painted line positions agree.
 */
#include "features/editor/annotation_text_layout.h"

#include <QFontMetricsF>
#include <QPainter>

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
    font.setPixelSize(annotationFontSize(sizeCode));
    font.setWeight(QFont::Medium);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

AnnotationTextLayout::AnnotationTextLayout(const QString& text, int sizeCode, LineHeight lineHeight)
    : _font(annotationFont(sizeCode))
{
    QString unified = text;
    // Replaced as a pair, or a carriage return would stay at the end of the line.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(QChar::LineSeparator, QLatin1Char('\n'));
    unified.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    // Empty parts are kept: a blank line takes its height, and an empty text still measures one
    // line high.
    _lines = unified.split(QLatin1Char('\n'));

    const QFontMetricsF metrics(_font);
    _lineHeight = metrics.height();
    _ascent = metrics.ascent();
    if (lineHeight == LineHeight::fontSize) {
        const double extent = metrics.ascent() + metrics.descent();
        _lineHeight = _font.pixelSize();
        // At font size 16 with ascent 15 and descent 5, the baseline lies 16 * 15 / 20 = 12 below
        // the line's top.
        _ascent = extent > 0 ? _lineHeight * metrics.ascent() / extent : _lineHeight;
    }
    double width = 0;
    for (const QString& line : std::as_const(_lines))
        width = std::max(width, metrics.horizontalAdvance(line));
    _size = QSizeF(width, _lineHeight * _lines.size());
}

AnnotationTextLayout paintedText(const QString& text, int sizeCode)
{
    return AnnotationTextLayout(text, sizeCode, AnnotationTextLayout::LineHeight::fontSize);
}

void AnnotationTextLayout::draw(QPainter& painter, QPointF topLeft, const QColor& color) const
{
    painter.save();
    painter.setFont(_font);
    painter.setPen(color);
    // drawText() with a point expects the baseline, not the top of the line.
    double baseline = topLeft.y() + _ascent;
    for (const QString& line : _lines) {
        painter.drawText(QPointF(topLeft.x(), baseline), line);
        baseline += _lineHeight;
    }
    painter.restore();
}

}  // namespace kestrum::app
