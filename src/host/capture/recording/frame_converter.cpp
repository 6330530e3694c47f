#include "host/capture/recording/frame_converter.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>

namespace kestrum::host {

QSize encodedSize(QSize size)
{
    return QSize(std::max(2, size.width() & ~1), std::max(2, size.height() & ~1));
}

namespace {

constexpr int kPlaneAlignment = 64;

}  // namespace

FrameConverter::FrameConverter(QSize recordingSize) : recordingSize_(recordingSize), encoded_(encodedSize(recordingSize))
{
    const int bytes =
        av_image_get_buffer_size(AV_PIX_FMT_YUV420P, encoded_.width(), encoded_.height(), kPlaneAlignment);
    if (bytes > 0)
        pool_.reset(av_buffer_pool_init(static_cast<size_t>(bytes), av_buffer_alloc));
}

FrameConverter::~FrameConverter()
{
    sws_freeContext(sws_);
}

AvFramePtr FrameConverter::convert(const QImage& image)
{
    if (image.isNull() || image.depth() != 32)
        return nullptr;
    // The recording's own size is cut to the encoded one, anything else scaled.
    QSize source = image.size();
    if (source == recordingSize_ || (source.width() >= encoded_.width() && source.height() >= encoded_.height()
                                     && source.width() - encoded_.width() <= 1
                                     && source.height() - encoded_.height() <= 1))
        source = encoded_;
    sws_ = sws_getCachedContext(sws_, source.width(), source.height(), AV_PIX_FMT_BGR0, encoded_.width(),
                                encoded_.height(), AV_PIX_FMT_YUV420P, source == encoded_ ? SWS_POINT : SWS_BILINEAR,
                                nullptr, nullptr, nullptr);
    if (!sws_)
        return nullptr;
    AvFramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = encoded_.width();
    frame->height = encoded_.height();
    if (!pool_ || !(frame->buf[0] = av_buffer_pool_get(pool_.get())))
        return nullptr;
    if (av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, AV_PIX_FMT_YUV420P, encoded_.width(),
                             encoded_.height(), kPlaneAlignment) < 0)
        return nullptr;
    const uint8_t* planes[1] = {image.constBits()};
    const int strides[1] = {int(image.bytesPerLine())};
    sws_scale(sws_, planes, strides, 0, source.height(), frame->data, frame->linesize);
    return frame;
}

}  // namespace kestrum::host
