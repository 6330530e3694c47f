// One display capture of a Wayland output through Kestrum's screencopy path
// as a process of its own, written to stdout as `grim -t ppm` writes it, so
// that the capture bench can time it as a whole process next to grim. It
// links only Kestrum's platform library (the kestrum binary loads far more).
//   wayland_grab_once OUTPUT > picture.ppm
#include "wayland_capture_path.h"

#include <QCoreApplication>
#include <QImage>

#include <cstdio>
#include <cstring>

using namespace kestrum;

int main(int argc, char** argv)
{
    // Only failures: the capture log lines are not part of the picture.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtInfoMsg && type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    if (argc != 2) {
        std::fprintf(stderr, "usage: wayland_grab_once OUTPUT > picture.ppm\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString output = QString::fromLocal8Bit(argv[1]);
    bench::WaylandCapturePath path(QStringLiteral("screencopy"));
    const std::optional<platform::Screen> screen = path.screenNamed(output);
    if (!screen) {
        std::fprintf(stderr, "wayland_grab_once: no output %s\n", qPrintable(output));
        return 1;
    }
    platform::CaptureConfiguration configuration;
    configuration.showsCursor = false;
    const platform::Result<QImage> image =
        path.capturer().capture(platform::ContentFilter::display(screen->displayId), configuration);
    if (!image) {
        std::fprintf(stderr, "wayland_grab_once: %s\n", qPrintable(image.error().message));
        return 1;
    }
    const QImage rgb = image->convertToFormat(QImage::Format_RGB888);
    std::printf("P6\n%d %d\n255\n", rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        if (std::fwrite(rgb.constScanLine(y), 3, size_t(rgb.width()), stdout) != size_t(rgb.width()))
            return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
