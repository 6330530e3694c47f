#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

namespace kestrum::app {

// A text annotation's strokeWidth is a size code: up to 2 → 12, up to 4 → 16,
// up to 6 → 20, above → 24 logical pixels.
int annotationFontSize(int sizeCode);

// Inter at weight 500 in the size code's pixel size. Hinting is off so that
// the measured size is the same at every device pixel ratio.
QFont annotationFont(int sizeCode);

// A text annotation laid out left to right, one line per line break, with the
// font's natural line height. Hit testing and painting both use this, so the
// hit rectangle is exactly what is shown.
class AnnotationTextLayout {
public:
    // How high a line is: the font's own line height, or exactly the font
    // size with the baseline where the font's ascent-to-descent proportion
    // puts it (as the editor paints, shows in its inline field and measures
    // a saved text).
    enum class LineHeight { natural, fontSize };

    AnnotationTextLayout(const QString& text, int sizeCode, LineHeight lineHeight = LineHeight::natural);

    // Width of the widest line by the height of all lines.
    QSizeF size() const { return _size; }
    const QFont& font() const { return _font; }

    void draw(QPainter& painter, QPointF topLeft, const QColor& color) const;

private:
    QFont _font;
    QStringList _lines;
    double _lineHeight = 0;
    double _ascent = 0;
    QSizeF _size;
};

// A text as the editor paints it: lines exactly one font size high.
AnnotationTextLayout paintedText(const QString& text, int sizeCode);

}  // namespace kestrum::app
