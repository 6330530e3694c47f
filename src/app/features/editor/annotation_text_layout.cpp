#include "features/editor/annotation_text_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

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

namespace {

// Below this excess a line counts as fitting its limit: the precision with
// which the field's document measures lines.
constexpr double fitTolerance = 1.0 / 64;

QTextOption paragraphOption(bool rightToLeft, bool wrap)
{
    // As the inline field's document lays out a block: its direction from
    // its first strong character, "left" meaning the start of the line.
    QTextOption option(Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    return option;
}

}  // namespace

struct AnnotationTextLayout::Paragraph {
    QTextLayout layout;
};

AnnotationTextLayout::~AnnotationTextLayout() = default;
AnnotationTextLayout::AnnotationTextLayout(AnnotationTextLayout&&) noexcept = default;
AnnotationTextLayout& AnnotationTextLayout::operator=(AnnotationTextLayout&&) noexcept = default;

AnnotationTextLayout::AnnotationTextLayout(const QString& text, int sizeCode, LineHeight lineHeight,
                                           std::optional<double> widthLimit)
    : _font(annotationFont(sizeCode))
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(QChar::LineSeparator, QLatin1Char('\n'));
    unified.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const QStringList lines = unified.split(QLatin1Char('\n'));

    const QFontMetricsF metrics(_font);
    const double naturalHeight = metrics.height();
    const double fixedHeight = _font.pixelSize();

    // First each paragraph on one line, for the natural width (measured as
    // laid out: shaping with a fallback font for another script may differ
    // from the font metrics' advance).
    double widest = 0;
    _paragraphs.reserve(lines.size());
    for (const QString& line : lines) {
        auto paragraph = std::make_unique<Paragraph>();
        QTextLayout& layout = paragraph->layout;
        layout.setText(line);
        layout.setFont(_font);
        layout.setCacheEnabled(true);
        layout.setTextOption(paragraphOption(line.isRightToLeft(), false));
        layout.beginLayout();
        QTextLine single = layout.createLine();
        if (single.isValid()) {
            single.setLineWidth(1e7);
            widest = std::max(widest, single.naturalTextWidth());
        }
        layout.endLayout();
        _paragraphs.push_back(std::move(paragraph));
    }
    _wraps = widthLimit && *widthLimit > 0 && widest > *widthLimit + fitTolerance;
    // A whole number of pixels, as wide as the field's text area, which
    // right-to-left paragraphs are aligned to.
    const double width = _wraps ? *widthLimit : std::ceil(widest);

    // Then the lines, each placed so that its baseline sits where the field
    // puts it: for fixed-height lines at the line's own ascent-to-descent
    // proportion of the height (which a fallback font for another script
    // may change).
    double top = 0;
    for (const auto& paragraph : _paragraphs) {
        QTextLayout& layout = paragraph->layout;
        const bool rightToLeft = layout.text().isRightToLeft();
        layout.setTextOption(paragraphOption(rightToLeft, _wraps));
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            double height = naturalHeight;
            double baseline = metrics.ascent();
            if (lineHeight == LineHeight::fontSize) {
                const double extent = line.ascent() + line.descent();
                height = fixedHeight;
                baseline = extent > 0 ? height * line.ascent() / extent : height;
            } else {
                height = std::max(naturalHeight, line.height());
                baseline = std::max(metrics.ascent(), line.ascent());
            }
            line.setPosition(QPointF(0, top + baseline - line.ascent()));
            top += height;
            ++_lineCount;
        }
        layout.endLayout();
    }
    _size = QSizeF(width, top);
}

AnnotationTextLayout paintedText(const QString& text, int sizeCode, std::optional<double> widthLimit)
{
    return AnnotationTextLayout(text, sizeCode, AnnotationTextLayout::LineHeight::fontSize, widthLimit);
}

void AnnotationTextLayout::draw(QPainter& painter, QPointF topLeft, const QColor& color) const
{
    painter.save();
    painter.setFont(_font);
    painter.setPen(color);
    const std::optional<QRectF> clip =
        painter.hasClipping() ? std::optional<QRectF>(painter.clipBoundingRect()) : std::nullopt;
    for (const auto& paragraph : _paragraphs) {
        const QTextLayout& layout = paragraph->layout;
        // A long text under a partial repaint draws only the lines it touches.
        if (clip && !layout.boundingRect().translated(topLeft).intersects(*clip))
            continue;
        layout.draw(&painter, topLeft);
    }
    painter.restore();
}

}  // namespace kestrum::app
