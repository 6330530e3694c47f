// Prints the median time of one export of the annotated image (render at the
// capture's pixel size, then PNG encoding) and of its render alone, for
// captures of 1920x1080 and 3840x2160 with 20 annotations, and of an export
// with nothing drawn (the capture's own bytes are handed over). An export
// runs when a copy or a save asks for the image, so this is what they cost.

#include "features/editor/drawing_overlay.h"

#include <QApplication>
#include <QBuffer>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace kestrum::app;

namespace {

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A screenshot-like picture: flat panels with some noise, which PNG encodes
// neither trivially nor at its worst.
QImage capture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 state = 7;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int panel = ((x / 160) + (y / 90)) % 3;
            const int grain = (state >> 28) & 3;
            line[x] = qRgb(230 - 40 * panel + grain, 232 - 30 * panel, 236 - 20 * panel + grain);
        }
    }
    return image;
}

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Timing {
    double wall;
    double cpu;
};

template <typename F>
Timing median(int runs, F&& f)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double c0 = cpuMs();
        f();
        wall.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(cpuMs() - c0);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

void drawAnnotations(DrawingOverlay& editor)
{
    const char* tools[] = {"rectangle", "circle", "arrow", "draw", "mosaic"};
    for (int i = 0; i < 20; ++i) {
        editor.setSelectedTool(QString::fromLatin1(tools[i % 5]));
        const QPointF from(30 + (i % 5) * 110, 30 + (i / 5) * 90);
        editor._handlePanStart(from);
        for (int s = 1; s <= 10; ++s)
            editor._handlePanUpdate(from + QPointF(8 * s, 5 * s));
        editor._handlePanEnd();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::printf("%-10s %-22s %12s %12s %10s\n", "capture", "what", "wall ms", "cpu ms", "PNG KiB");
    for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
        const QImage image = capture(size);
        const QByteArray bytes = pngOf(image);
        QWidget window;
        window.resize(size.width() / 3 + 40, size.height() / 3 + 40);
        DrawingOverlay editor(&window);
        editor.setGeometry(0, 0, size.width() / 3, size.height() / 3);
        editor.setImage(image, bytes);
        QByteArray exported;
        editor.setCallbacks({.onImageExported = [&](QByteArray png) { exported = std::move(png); }});
        window.show();
        QApplication::processEvents();

        editor.setSelectedTool(QStringLiteral("rectangle"));
        editor.setDrawingMode(true);
        const Timing nothing = median(9, [&] { QCoro::waitFor(editor.exportImageWithDrawings()); });
        std::printf("%4dx%-5d %-22s %12.2f %12.2f %10lld\n", size.width(), size.height(), "nothing drawn",
                    nothing.wall, nothing.cpu, static_cast<long long>(exported.size() / 1024));

        drawAnnotations(editor);
        const Timing render = median(9, [&] { (void)editor.renderExportImage(); });
        std::printf("%4dx%-5d %-22s %12.2f %12.2f %10s\n", size.width(), size.height(), "render, 20 annotations",
                    render.wall, render.cpu, "-");
        const Timing full = median(9, [&] { QCoro::waitFor(editor.exportImageWithDrawings()); });
        std::printf("%4dx%-5d %-22s %12.2f %12.2f %10lld\n", size.width(), size.height(), "render + PNG encoding",
                    full.wall, full.cpu, static_cast<long long>(exported.size() / 1024));
    }
    return 0;
}
