// Prints the median time of painting one editor frame (the image plus 1,000
// mixed annotations: 100 texts, 20 mosaic strokes of 200 cells, rectangles,
// ellipses, arrows and freehand strokes) at device pixel ratio 1 and 2, and
// of one mosaic stroke step that covers a fresh 7 x 7 neighbourhood.

#include "features/editor/annotation_document.h"
#include "features/editor/annotation_text_layout.h"
#include "features/editor/drawing_layer_cache.h"
#include "features/editor/drawing_painter.h"
#include "features/editor/mosaic_mixin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace kestrum::app;

namespace {

// Builds one seeded picture and one seeded list of 1,000 elements, then times painting them and
// extending mosaic strokes. frameMedian paints the list from scratch for each sample,
// cachedFrameMedian sends it through one DrawingLayerCache while a single element changes, and
// mosaicMedians feeds pointer positions to a MosaicMixin. Samples pair cpuMs with a QElapsedTimer
// around the same work, and median reduces the two series separately. Positions are logical units
// of this screen size; the pixel ratio only enlarges the target frame.
const QSize screen(1920, 1080);

// Milliseconds of processor time the process has used (all threads). The machines these
// figures come from are shared, so wall-clock times also count the waits
// for a processor; both are printed.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Threads add up here, so parallel work can show more processor time than wall time.
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Figure {
    double cpu;
    double wall;
};

// Sorts its own copy, so the caller's samples keep their order. The list must not be empty. With
// an even count it takes the upper of the two middle values: 40 samples give index 20, the 21st
// smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QImage photo()
{
    QImage image(screen, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Red steps up every 7 pixels and wraps at x = 1792, green steps every 3 rows, and blue is
        // noise. qRgb sets alpha to 255, so the values are valid as premultiplied pixels.
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x / 7) % 256, (y / 3) % 256, random.bounded(256));
    }
    return image;
}

// The order is fixed: texts at 0 to 99, mosaics at 100 to 119, shapes from 120 on. The timing
// functions pick elements by index, so a change here changes what they select: index 3 is a text,
// and 500 is the shape with i = 380, a rectangle since 380 % 4 is 0.
DrawingElementList annotations()
{
    QRandomGenerator random(42);
    const auto point = [&] { return QPointF(random.bounded(1800) + 60, random.bounded(960) + 60); };
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::white};
    DrawingElementList list;
    for (int i = 0; i < 100; ++i) {
        const QPointF at = point();
        const QString text = QStringLiteral("Note %1: check this").arg(i);
        const int code = 2 + 2 * (i % 4);
        // Measured while the list is built, outside the timed sections, and handed over with the
        // element.
        const QSizeF size = paintedText(text, code).size();
        list.append(DrawingElement(DrawingType::text, at, at, code, colors[i % 5],
                                   {.text = text, .textWidth = size.width(), .textHeight = size.height()}));
    }
    for (int i = 0; i < 20; ++i) {
        // 200 cells of edge 12 along a stroke, as a drag leaves them.
        const QPointF start = point();
        PointList path;
        MosaicBlockList blocks;
        for (int k = 0; k < 10; ++k)
            path.append(start + QPointF(k * 12, 0));
        for (int c = 0; c < 200; ++c) {
            // c / 8 is the column (0 to 24) and c % 8 the row (0 to 7), which gives 25 x 8
            // distinct cells. floor snaps them to a grid of 12: from a start at (100, 100), c = 9
            // gives x = floor(8.33 + 1) * 12 + 6 = 114 and y = floor(8.33 + 1 - 4) * 12 + 6 = 66.
            const QPointF centre(std::floor(start.x() / 12 + c / 8) * 12 + 6, std::floor(start.y() / 12 + c % 8 - 4) * 12 + 6);
            blocks.append(makeMosaicBlock(centre, QColor::fromRgb(random.generate()), 12));
        }
        list.append(DrawingElement(DrawingType::mosaic, path.first(), path.last(), 4, Qt::red,
                                   {.pathPoints = path, .mosaicBlocks = blocks}));
    }
    // Fills up to 1,000, so i runs to 879 and each of the four kinds gets 220 elements. Kind and
    // width both follow i % 4: rectangles are all 2 wide, ellipses 4, arrows 6 and freehand
    // strokes 8.
    for (int i = 0; list.size() < 1000; ++i) {
        const QPointF a = point(), b = a + QPointF(random.bounded(300) - 150, random.bounded(200) - 100);
        const int width = 2 + 2 * (i % 4);
        const QColor color = colors[i % 5];
        switch (i % 4) {
        case 0:
            list.append(DrawingElement(DrawingType::rectangle, a, b, width, color));
            break;
        case 1:
            list.append(DrawingElement(DrawingType::circle, a, b, width, color));
            break;
        case 2:
            list.append(DrawingElement(DrawingType::arrow, a, b, width, color));
            break;
        default: {
            // A hand-drawn wave: 40 points about 6 pixels apart.
            PointList path;
            const double phase = random.bounded(6.28);
            for (int k = 0; k < 40; ++k)
                path.append(a + QPointF(k * 5, 18 * std::sin(phase + k * 0.25)));
            list.append(DrawingElement(DrawingType::draw, path.first(), path.last(), width, color, {.pathPoints = path}));
        }
        }
    }
    return list;
}

// Each run paints over the same frame without clearing it; the opaque background covers the old
// pixels. A null clip means the whole frame. main also passes the elements of one kind or an empty
// list, so nothing here may rely on there being 1,000.
Figure frameMedian(double ratio, const QImage& background, const DrawingElementList& elements, int runs = 25,
                   const QRect& clip = {})
{
    QImage frame(screen * ratio, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter takes logical units: at ratio 2 the frame has 3840x2160
    // pixels, yet the code below still draws into 1920x1080.
    frame.setDevicePixelRatio(ratio);
    DrawingPainter painter;
    painter.elements = elements;
    painter.selectedIndex = 3;
    std::vector<double> cpu, wall;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuMs();
        QPainter p(&frame);
        if (!clip.isNull())
            p.setClipRect(clip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(screen)), background);
        painter.paint(p, QSizeF(screen));
        // Ended before the clocks are read, so that closing the painter counts as part of the
        // frame.
        p.end();
        cpu.push_back(cpuMs() - cpuStart);
        wall.push_back(timer.nsecsElapsed() / 1e6);
    }
    return {median(cpu), median(wall)};
}

// Frames as the editor paints them through the layer cache, the image as its
// backdrop: a freehand stroke growing over all annotations, or the 500th
// annotation, selected, dragged along. The first frame fills the cache and is
// left out of the median.
Figure cachedFrameMedian(double ratio, const QImage& background, const DrawingElementList& elements, bool moveSelected,
                         int runs = 40)
{
    QImage frame(screen * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    const auto backdrop = [&](QPainter& p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(screen)), background);
    };
    // Lives across all frames of one call. Made anew inside the loop, it would start empty for
    // each frame and the median would show no reuse.
    DrawingLayerCache cache;
    std::vector<double> cpu, wall;
    PointList stroke;
    for (int run = 0; run <= runs; ++run) {
        DrawingPainter painter;
        painter.elements = elements;
        if (moveSelected) {
            const qsizetype index = 500;
            const DrawingElement& e = elements.at(index);
            const QPointF by(run * 3, run * 2);
            // The shift starts from the original element and doesn't add up from frame to frame:
            // run 1 moves it by (3, 2), run 40 by (120, 80). The copy is made before the timer
            // starts.
            painter.elements[index] = e.copyWith({.startPoint = e.startPoint() + by, .endPoint = e.endPoint() + by});
            painter.selectedIndex = index;
        } else {
            stroke.append(QPointF(300 + run * 6, 500 + 20 * std::sin(run * 0.3)));
            // With a single point no current element is set, so frame 0 shows only the finished
            // annotations and the recorded frames start with a stroke of two points.
            if (stroke.size() > 1)
                painter.currentElement =
                    DrawingElement(DrawingType::draw, stroke.first(), stroke.last(), 4, Qt::red, {.pathPoints = stroke});
        }
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuMs();
        QPainter p(&frame);
        cache.paint(p, painter, QSizeF(screen), backdrop);
        p.end();
        if (run > 0) {
            cpu.push_back(cpuMs() - cpuStart);
            wall.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    return {median(cpu), median(wall)};
}

struct MosaicFigures {
    Figure freshNeighbourhood;
    Figure strokeStep;
};

MosaicFigures mosaicMedians(const QImage& background)
{
    const QRectF bounds(QPointF(0, 0), QSizeF(screen));
    // A full-screen view showing the background, with strokes of width 4.
    struct Screen : AnnotationViewport {
        QRectF bounds;
        QImage background;
        std::optional<QRectF> imageBounds() const override { return bounds; }
        QImage renderSurface() const override { return background; }
    } view;
    // Filled before captureBackgroundImage is called, since renderSurface returns a null image
    // until then.
    view.bounds = bounds;
    view.background = background;
    AnnotationDocument document;
    document.setStrokeStyle(4, Qt::red);
    MosaicMixin mosaic(document, view);
    mosaic.captureBackgroundImage();
    std::vector<double> freshCpu, freshWall, stepCpu, stepWall;
    for (int stroke = 0; stroke < 20; ++stroke) {
        mosaic.clearMosaicBlocks();
        const QPointF start(100, 100 + stroke * 40);
        // The element keeps its points as fractions of the surface, while the mixin is given
        // surface positions: (100, 100) becomes about (0.052, 0.093). The divisors must match
        // screen.
        const QPointF relative(start.x() / 1920, start.y() / 1080);
        DrawingElement element(DrawingType::mosaic, relative, relative, 4, Qt::red,
                               {.pathPoints = PointList{relative}, .mosaicBlocks = MosaicBlockList{}});
        QElapsedTimer first;
        first.start();
        const double firstCpu = cpuMs();
        mosaic.addMosaicBlocksAtPosition(start);
        freshCpu.push_back(cpuMs() - firstCpu);
        freshWall.push_back(first.nsecsElapsed() / 1e6);
        for (int step = 1; step <= 60; ++step) {
            // A step of one cell edge: a fresh column of cells each time.
            const QPointF pointer = start + QPointF(step * 12, 0);
            QElapsedTimer timer;
            timer.start();
            const double stepStart = cpuMs();
            // An empty result leaves the element as it was; otherwise the next step extends the
            // returned stroke. Taking over the result is timed too.
            if (auto next = mosaic.extendMosaicStroke(element, pointer))
                element = *next;
            stepCpu.push_back(cpuMs() - stepStart);
            stepWall.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    return {{median(freshCpu), median(freshWall)}, {median(stepCpu), median(stepWall)}};
}

}  // namespace

int main(int argc, char** argv)
{
    // Must exist before annotations() runs, since the texts are measured there and Qt's fonts need
    // an application object.
    QApplication app(argc, argv);
    const QImage background = photo();
    const DrawingElementList elements = annotations();
    std::printf("medians in ms: processor time of the process / wall clock\n");
    std::printf("annotation frame, 1920x1080, 1000 annotations (100 texts, 20 mosaics x 200 cells), target 16 at ratio 1\n");
    for (const double ratio : {1.0, 2.0}) {
        const Figure f = frameMedian(ratio, background, elements);
        std::printf("  device pixel ratio %.0f: %.2f / %.2f\n", ratio, f.cpu, f.wall);
    }
    std::printf("  through the layer cache (the editor's frames):\n");
    for (const double ratio : {1.0, 2.0}) {
        const Figure drawing = cachedFrameMedian(ratio, background, elements, false);
        const Figure moving = cachedFrameMedian(ratio, background, elements, true);
        std::printf("    ratio %.0f, drawing a freehand stroke over them: %.2f / %.2f\n", ratio, drawing.cpu, drawing.wall);
        std::printf("    ratio %.0f, dragging the 500th, selected:        %.2f / %.2f\n", ratio, moving.cpu, moving.wall);
    }
    // What a drag costs when only the region around the stroke is repainted.
    const Figure part = frameMedian(1, background, elements, 25, QRect(840, 460, 240, 160));
    std::printf("  partial repaint of 240x160 at ratio 1: %.2f / %.2f\n", part.cpu, part.wall);
    // Where the time goes: each kind alone, at ratio 1 (the image included).
    std::printf("  by kind at ratio 1:\n");
    for (const DrawingType type : allDrawingTypes) {
        DrawingElementList only;
        for (const DrawingElement& e : elements)
            if (e.type() == type)
                only.append(e);
        const Figure f = frameMedian(1, background, only, 9);
        std::printf("    %-9s x%-4lld %.2f / %.2f\n", qPrintable(drawingTypeName(type)),
                    static_cast<long long>(only.size()), f.cpu, f.wall);
    }
    // An empty list leaves just the image, the share to take off each figure by kind to see what
    // that kind costs.
    const Figure image = frameMedian(1, background, {}, 9);
    std::printf("    image alone     %.2f / %.2f\n", image.cpu, image.wall);
    const MosaicFigures mosaic = mosaicMedians(background);
    std::printf("mosaic, width 4 (cell 12), target 0.5 per update\n");
    std::printf("  press, a fresh 7x7 neighbourhood (13 cells): %.3f / %.3f\n", mosaic.freshNeighbourhood.cpu,
                mosaic.freshNeighbourhood.wall);
    std::printf("  drag update of one cell edge (path point, new cells, element copy): %.3f / %.3f\n",
                mosaic.strokeStep.cpu, mosaic.strokeStep.wall);
    return 0;
}
