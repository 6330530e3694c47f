#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;

namespace kestrum::app {

// Font size of a text annotation's size code: 12 up to 2, 16 up to 4, 20 up
// to 6, 24 above.
int annotationFontSize(int sizeCode);

// Inter Medium at the size code's pixel size, with the CJK face behind it.
// Hinting is off so that a text measures the same at every device pixel ratio.
QFont annotationFont(int sizeCode);

// One text annotation laid out left to right without a width limit. Every
// line is exactly one font size high, whatever glyphs it holds, so a text
// measures the same in the inline field, in the hit test and on the canvas.
class AnnotationTextLayout {
public:
    AnnotationTextLayout(const QString& text, int sizeCode);

    // Width of the longest line and line count times the font size.
    QSizeF size() const { return size_; }
    int lineCount() const;
    // Draws the text with its top-left corner at topLeft.
    void draw(QPainter& painter, QPointF topLeft, const QColor& color) const;

private:
    std::unique_ptr<QTextLayout> layout_;
    QSizeF size_;
};

}  // namespace kestrum::app
