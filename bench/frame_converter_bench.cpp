// Prints the time FrameConverter takes for a frame at 1920x1080 and
// 3840x2160, next to a bare point-sampled swscale conversion. See
// frame_converter.cmake.
#include "host/capture/recording/frame_converter.h"
#include "run_stats.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QImage>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace kestrum;

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 41;
    for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
        QImage image(size, QImage::Format_RGB32);
        // The generator starts from seed 5 for each size, so repeat runs convert the same pixels.
        // An RGB32 pixel takes four bytes and rows carry no padding, so a quarter of the byte
        // count is one word per pixel: 2,073,600 at 1920x1080.
        QRandomGenerator random(5);
        random.fillRange(reinterpret_cast<quint32*>(image.bits()), image.sizeInBytes() / 4);
        std::printf("%dx%d, noise:\n", size.width(), size.height());

        // Built outside the timed lambda, so its setup stays out of the figures.
        host::FrameConverter converter(size);
        bench::printStats("FrameConverter::convert", bench::timeRuns(runs, [&] { converter.convert(image); }));

        struct SwsFree {
            void operator()(SwsContext* c) const { sws_freeContext(c); }
        };
        // Input and output sizes match, so swscale changes only the pixel format and the chroma
        // resolution. Each run reuses this context, and its creation is not timed.
        std::unique_ptr<SwsContext, SwsFree> point(sws_getContext(size.width(), size.height(), AV_PIX_FMT_BGR0,
                                                                  size.width(), size.height(), AV_PIX_FMT_YUV420P,
                                                                  SWS_POINT, nullptr, nullptr, nullptr));
        uint8_t* planes[4];
        int strides[4];
        if (av_image_alloc(planes, strides, size.width(), size.height(), AV_PIX_FMT_YUV420P, 64) < 0)
            return 1;
        const uint8_t* source[1] = {image.constBits()};
        const int sourceStride[1] = {int(image.bytesPerLine())};
        bench::printStats("swscale, point-sampled chroma", bench::timeRuns(runs, [&] {
                              sws_scale(point.get(), source, sourceStride, 0, size.height(), planes, strides);
                          }));
        // The three planes lie in one allocation that starts at planes[0], so this single call
        // frees them all.
        av_freep(&planes[0]);
    }
    return 0;
}
