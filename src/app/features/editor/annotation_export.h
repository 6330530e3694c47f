#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QRectF>
#include <QSize>

#include <memory>
#include <optional>

namespace kestrum::app {

class AnnotationDocument;
class DrawingPainter;

// The annotated image of a document, at the captured image's own pixel size.
// Annotations are kept relative to the image, with widths in logical pixels
// of the view that shows it at imageBounds; they are scaled by image width ÷
// shown width. Before the image has been shown (no bounds) the ratio is 1.

// Image width ÷ shown width; 1 before the image has been shown.
double exportPixelRatio(const AnnotationDocument& document, const std::optional<QRectF>& imageBounds);

// The finished annotations as an export paints them: no selection, no stroke
// in progress, no text open in the inline field.
DrawingPainter exportPainter(const AnnotationDocument& document, const std::optional<QRectF>& imageBounds);

// Painted onto the captured pixels themselves: wherever no annotation lies
// the result is the capture. Without drawing mode (or annotations) it is the
// capture alone; a null image when there is none.
QImage renderAnnotatedImage(const AnnotationDocument& document, const std::optional<QRectF>& imageBounds);

// The image and the annotations as a view of the given size shows them, one
// pixel per logical pixel (what a mosaic samples).
QImage renderShownImage(const AnnotationDocument& document, QSize size);

// Exports documents as PNG when asked (a copy or a save), never on its own:
// encoding a large capture costs a good part of a second and a full-size copy
// of the pixels, which a stroke or an undo must not pay. Each export renders
// the document as it stands when asked; the encoding runs off the GUI thread.
// An exporter may go away while an export runs: the export then yields nothing.
class AnnotationExporter {
public:
    AnnotationExporter();
    ~AnnotationExporter();
    AnnotationExporter(const AnnotationExporter&) = delete;
    AnnotationExporter& operator=(const AnnotationExporter&) = delete;

    // The PNG of the annotated image; the capture's own bytes when nothing is
    // painted over it. Nothing when it failed (logged).
    QCoro::Task<std::optional<QByteArray>> exportImage(const AnnotationDocument& document,
                                                       std::optional<QRectF> imageBounds);
    bool isExporting() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kestrum::app
