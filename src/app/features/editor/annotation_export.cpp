#include "features/editor/annotation_export.h"

#include "features/editor/annotation_document.h"
#include "features/editor/coordinate_transformer.h"
#include "features/editor/drawing_painter.h"
#include "platform/png_encoder.h"

#include <QCoroFuture>
#include <QDebug>
#include <QPainter>
#include <QPromise>
#include <QThreadPool>

namespace kestrum::app {

double exportPixelRatio(const AnnotationDocument& document, const std::optional<QRectF>& imageBounds)
{
    if (!imageBounds)
        return 1.0;
    const QImage& image = document.image();
    // The negated comparison also catches a NaN width, which would pass a test for <= 0.
    if (image.isNull() || !(imageBounds->width() > 0)) {
        qWarning().noquote() << "Failed to calculate pixel ratio: no decoded image or no displayed width";
        return 1.0;
    }
    const double pixelWidth = image.width();
    // An image 2880 pixels wide shown 1440 wide gives 2, so a 4 pixel stroke is exported 8 pixels
    // wide.
    const double ratio = pixelWidth / imageBounds->width();
    qInfo().noquote() << QStringLiteral("Export - Original width: %1, Display width: %2, Pixel Ratio: %3")
                             .arg(pixelWidth)
                             .arg(imageBounds->width())
                             .arg(ratio);
    return ratio;
}

DrawingPainter exportPainter(const AnnotationDocument& document, const std::optional<QRectF>& imageBounds)
{
    DrawingPainter painter;
    painter.elements = CoordinateTransformer::convertElementsToAbsolute(document.elements(), imageBounds);
    painter.editingTextIndex = document.editingTextIndex();
    painter.showSelectionHandles = false;
    return painter;
}

QImage renderAnnotatedImage(const AnnotationDocument& document, const std::optional<QRectF>& imageBounds)
{
    const QImage& image = document.image();
    if (image.isNull())
        return {};
    // Nothing is resampled, so wherever no annotation lies the export is the capture.
    QImage out = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // With any other ratio QPainter would apply a scale of its own on top of the one set below.
    out.setDevicePixelRatio(1.0);
    if (!document.isDrawingMode() || document.elements().isEmpty())
        return out;
    const double ratio = exportPixelRatio(document, imageBounds);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(ratio, ratio);
    // The painter is told the canvas size in logical pixels: 2880 x 1800 at ratio 2 becomes 1440 x
    // 900.
    exportPainter(document, imageBounds).paint(p, QSizeF(out.size()) / ratio);
    p.end();
    return out;
}

QImage renderShownImage(const AnnotationDocument& document, QSize size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    QImage surface(size, QImage::Format_ARGB32_Premultiplied);
    surface.fill(Qt::transparent);
    QPainter p(&surface);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!document.image().isNull())
        p.drawImage(QRectF(surface.rect()), document.image());
    // The surface itself serves as the image bounds, so the elements come out in surface pixels
    // and need no scaling.
    if (document.isDrawingMode())
        exportPainter(document, QRectF(surface.rect())).paint(p, QSizeF(size));
    return surface;
}

struct AnnotationExporter::State {
    // A count rather than a flag, because an overtaken export keeps encoding beside the newer one.
    int running = 0;
    bool exporterAlive = true;
};

AnnotationExporter::AnnotationExporter() : state_(std::make_shared<State>()) {}

AnnotationExporter::~AnnotationExporter() { state_->exporterAlive = false; }

bool AnnotationExporter::isExporting() const { return state_->running > 0; }

QCoro::Task<std::optional<QByteArray>> AnnotationExporter::exportImage(const AnnotationDocument& document,
                                                                      std::optional<QRectF> imageBounds)
{
    // Only this copy is used once the encoding has been waited for: the
    // exporter and the document may be gone by then.
    const std::shared_ptr<State> state = state_;
    // Nothing painted over the capture: its own bytes are the export, the
    // same pixels without a second encoding.
    if ((!document.isDrawingMode() || document.elements().isEmpty()) && !document.imageData().isEmpty() &&
        !document.image().isNull())
        co_return document.imageData();
    QImage rendered = renderAnnotatedImage(document, imageBounds);
    if (rendered.isNull()) {
        qWarning().noquote() << "Error exporting image: there is no image to export";
        co_return std::nullopt;
    }
    // Encoding a large capture takes a good part of a second; the editor
    // stays responsive meanwhile.
    auto encoding = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> encoded = encoding->future();
    encoding->start();
    // The rendered pixels go with the encoding and are freed when it is done,
    // not when this coroutine resumes.
    QThreadPool::globalInstance()->start([encoding, rendered = std::move(rendered)] {
        encoding->addResult(platform::encodePng(rendered));
        encoding->finish();
    });
    ++state->running;
    const QByteArray png = co_await encoded;
    --state->running;
    if (!state->exporterAlive)
        co_return std::nullopt;
    if (png.isEmpty()) {
        qWarning().noquote() << "Error exporting image: PNG encoding failed";
        co_return std::nullopt;
    }
    co_return png;
}

}  // namespace kestrum::app
