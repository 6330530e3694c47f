// Prints the times of the editor's per-pointer-event geometry over 1,000
// mixed annotations (rectangles, ellipses, arrows, freehand and mosaic
// strokes of 24 points, one-line texts) on a 1920 × 1080 surface:
//  - hit test: the hover walk (handle lookup, then the border test) against a
//    position that touches nothing, so that every element is tested; the
//    texts lie above and left of it, so every text is laid out;
//    a text's laid-out size is kept with its record, so this is given for
//    fresh records (first hover after the texts were created or changed) and
//    for records measured before (every later pointer move);
//  - border only: the same walk with the border test alone, measured records;
//  - to absolute: converting all elements from relative coordinates.
#include "features/editor/coordinate_transformer.h"
#include "features/editor/drawing_utils.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace kestrum::app;

namespace {

constexpr int elementCount = 1000;
constexpr int rounds = 300;
const QRectF surface(0, 0, 1920, 1080);
const QPointF pointer(1900, 1065);

DrawingElement makeElement(int i, QRandomGenerator& random)
{
    const auto coordinate = [&](double extent) { return random.bounded(extent); };
    const QPointF start(coordinate(1700), coordinate(950));
    const QPointF end = start + QPointF(20 + coordinate(150), 20 + coordinate(100));
    const QColor color = QColor::fromRgb(random.generate());
    const auto type = allDrawingTypes[i % allDrawingTypes.size()];
    switch (type) {
    case DrawingType::rectangle:
    case DrawingType::circle:
    case DrawingType::arrow: return DrawingElement(type, start, end, 4, color);
    case DrawingType::draw:
    case DrawingType::mosaic: {
        PointList path;
        MosaicBlockList blocks;
        for (int k = 0; k < 24; ++k) {
            const QPointF p = start + QPointF(k * 5.0, 10 * std::sin(k / 3.0));
            path.append(p);
            if (type == DrawingType::mosaic)
                blocks.append(makeMosaicBlock(p, color, 12));
        }
        DrawingElementOptions options{.pathPoints = path};
        if (type == DrawingType::mosaic)
            options.mosaicBlocks = blocks;
        return DrawingElement(type, start, path.last(), 4, color, std::move(options));
    }
    case DrawingType::text:
        return DrawingElement(type, start, start, 4, color,
                              {.text = QStringLiteral("Note %1: check this").arg(i)});
    }
    return DrawingElement(type, start, end, 4, color);
}

struct Figures {
    double medianUs;
    double minUs;
    double p95Us;
};

template <typename Work>
Figures measure(Work work)
{
    std::vector<double> times;
    times.reserve(rounds);
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(clock.nsecsElapsed() / 1000.0);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times[times.size() * 95 / 100]};
}

void print(const char* what, const Figures& f)
{
    std::printf("%-34s %10.1f %10.1f %10.1f\n", what, f.medianUs, f.p95Us, f.minUs);
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QRandomGenerator random(20261214);

    DrawingElementList absolute;
    while (absolute.size() < elementCount) {
        const DrawingElement e = makeElement(int(absolute.size()), random);
        if (!DrawingUtils::isPointOnElementBorder(e, pointer) && !DrawingUtils::getResizeHandle(e, pointer))
            absolute.append(e);
    }
    DrawingElementList relative;
    for (const auto& e : std::as_const(absolute))
        relative.append(CoordinateTransformer::convertElementToRelative(e, surface));

    volatile int sink = 0;
    const auto hoverWalk = [&](const DrawingElementList& elements) {
        int hits = 0;
        for (qsizetype i = elements.size() - 1; i >= 0; --i) {
            const DrawingElement& e = elements.at(i);
            if (DrawingUtils::getResizeHandle(e, pointer) || DrawingUtils::isPointOnElementBorder(e, pointer))
                ++hits;
        }
        sink = sink + hits;
    };
    // Fresh copies whose texts have not been laid out yet, one list per round.
    std::vector<DrawingElementList> fresh(rounds);
    for (auto& list : fresh) {
        for (const auto& e : std::as_const(absolute))
            list.append(e.text() ? e.copyWith({.text = *e.text()}) : e);
    }
    int round = 0;
    const Figures hoverCold = measure([&] { hoverWalk(fresh[round++]); });
    const Figures hover = measure([&] { hoverWalk(absolute); });
    const Figures border = measure([&] {
        int hits = 0;
        for (const auto& e : std::as_const(absolute))
            hits += DrawingUtils::isPointOnElementBorder(e, pointer);
        sink = sink + hits;
    });
    const Figures convert = measure([&] {
        DrawingElementList converted;
        converted.reserve(relative.size());
        for (const auto& e : std::as_const(relative))
            converted.append(CoordinateTransformer::convertElementToAbsolute(e, surface));
        sink = sink + int(converted.size());
    });
    if (sink < 0)
        return 1;

    std::printf("%d mixed elements, %d rounds; times in microseconds per pass over all elements\n",
                elementCount, rounds);
    std::printf("%-34s %10s %10s %10s\n", "", "median", "p95", "min");
    print("hit test, no hit, fresh records", hoverCold);
    print("hit test, no hit (handles+border)", hover);
    print("hit test, border only", border);
    print("convert to absolute", convert);
    return 0;
}
