#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace kestrum::app {

// A text annotation's strokeWidth is a size code: up to 2 → 12, up to 4 → 16,
// up to 6 → 20, above → 24 logical pixels.
int annotationFontSize(int sizeCode);

// Inter at weight 500 in the size code's pixel size. Hinting is off so that
// the measured size is the same at every device pixel ratio.
QFont annotationFont(int sizeCode);

// A text annotation laid out one paragraph per line break, each paragraph in
// its own direction (right-to-left ones aligned right, as the inline field
// shows them), with the font's natural line height. Hit testing and painting
// both use this, so the hit rectangle is exactly what is shown.
//
// A text committed from a field that wrapped it keeps the field's width as
// its width limit: lines wider than the limit wrap at word boundaries (or
// anywhere in a word longer than a line), exactly as the field broke them.
// A limit the text fits (every text measured without wrapping) changes
// nothing.
class AnnotationTextLayout {
public:
    // How high a line is: the font's own line height, or exactly the font
    // size with the baseline where the font's ascent-to-descent proportion
    // puts it (as the editor paints, shows in its inline field and measures
    // a saved text).
    enum class LineHeight { natural, fontSize };

    AnnotationTextLayout(const QString& text, int sizeCode, LineHeight lineHeight = LineHeight::natural,
                         std::optional<double> widthLimit = std::nullopt);
    ~AnnotationTextLayout();
    AnnotationTextLayout(AnnotationTextLayout&&) noexcept;
    AnnotationTextLayout& operator=(AnnotationTextLayout&&) noexcept;

    // Width of the widest line rounded up to a whole pixel, or the width
    // limit when the text wraps at it, by the height of all lines.
    QSizeF size() const { return _size; }
    const QFont& font() const { return _font; }
    // Whether a line is broken where the text has no line break.
    bool wraps() const { return _wraps; }
    // How many lines are shown.
    int lineCount() const { return _lineCount; }

    void draw(QPainter& painter, QPointF topLeft, const QColor& color) const;

private:
    struct Paragraph;
    QFont _font;
    std::vector<std::unique_ptr<Paragraph>> _paragraphs;
    QSizeF _size;
    bool _wraps = false;
    int _lineCount = 0;
};

// A text as the editor paints it: lines exactly one font size high.
AnnotationTextLayout paintedText(const QString& text, int sizeCode, std::optional<double> widthLimit = std::nullopt);

}  // namespace kestrum::app
