#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace kestrum::app {

// How the text open in the inline field looks: the size code and colour of
// the text being changed, or the editor's current ones for a new text.
struct InlineTextStyle {
    int sizeCode = 4;
    QColor color;
    // Where the lines of a text being changed break, when they do: the
    // field keeps that width, so the text opens as it was painted.
    std::optional<double> wrapWidth = std::nullopt;

    int fontSize() const;
    QFont font() const;
};

// What the editing helpers need from the view that shows the document, and
// nothing more: where the image is shown (the coordinate space of pointer
// positions), the surface as the user sees it (for mosaic colours), and the
// inline field in which a text is typed.
class AnnotationViewport {
public:
    // The rectangle, in the view's logical pixels, in which the image is
    // shown; absent before the view has been laid out for the first time.
    virtual std::optional<QRectF> imageBounds() const = 0;

    // The image and the annotations as shown, one pixel per logical pixel.
    virtual QImage renderSurface() const { return {}; }

    // Opens (or moves) the inline field with its top-left corner at position
    // and gives it the keyboard; selectAll marks the whole text.
    virtual void openTextField(QPointF /*position*/, const QString& /*text*/, const InlineTextStyle& /*style*/,
                               bool /*selectAll*/)
    {
    }
    // Hides the field; the keyboard goes back to the view.
    virtual void closeTextField() {}
    // What the field holds now.
    virtual QString textFieldContent() const { return {}; }
    // The width at which the field breaks its lines, while it does.
    virtual std::optional<double> textFieldWrapWidth() const { return std::nullopt; }

protected:
    AnnotationViewport() = default;
    AnnotationViewport(const AnnotationViewport&) = default;
    AnnotationViewport& operator=(const AnnotationViewport&) = default;
    ~AnnotationViewport() = default;
};

}  // namespace kestrum::app
