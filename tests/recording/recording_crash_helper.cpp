// Records the top-left 640x360 of the primary display into the file named on
// the command line until it is killed; says "recording" once the capture runs.
// Used to check that a recording survives the death of its process (a small
// region, so that a busy test machine keeps up).
#include "host/capture/capture_engine.h"
#include "platform/x11/x11_platform.h"

#include <QGuiApplication>

#include <cstdio>

using namespace kestrum;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    auto platform = platform::x11::createPlatform();
    const platform::ScreenList screens = platform->screens().screens();
    if (!screens.primary())
        return 3;
    host::StreamConfiguration configuration;
    configuration.size = QSize(640, 360);
    configuration.sourceRect = QRectF(0, 0, 640 / screens.primary()->scaleFactor, 360 / screens.primary()->scaleFactor);
    configuration.frameRate = 30;
    host::CaptureEngine engine(platform);
    auto started = engine.startCapture(configuration, platform::ContentFilter::display(screens.primary()->displayId),
                                       QString::fromLocal8Bit(argv[1]));
    if (!started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error().message));
        return 1;
    }
    std::printf("recording\n");
    std::fflush(stdout);
    return app.exec();
}
