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
// How a picture of the encoded size is converted, whole or in part: each
// chroma sample the average of its 2x2 pixels (point-sampled chroma takes one
// row in two: coloured text fringes and costs bits). Full-resolution chroma
// input is what makes the area filter an exact box, and it is cheaper than the
// half-resolution input path.
constexpr int kSameSizeFlags = SWS_AREA | SWS_FULL_CHR_H_INP | SWS_ACCURATE_RND;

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
    sws_freeContext(swsPart_);
}

AvFramePtr FrameConverter::newFrame()
{
    AvFramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = encoded_.width();
    frame->height = encoded_.height();
    if (!pool_ || !(frame->buf[0] = av_buffer_pool_get(pool_.get())))
        return nullptr;
    if (av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, AV_PIX_FMT_YUV420P, encoded_.width(),
                             encoded_.height(), kPlaneAlignment) < 0)
        return nullptr;
    return frame;
}

AvFramePtr FrameConverter::convertPart(const QImage& image, QRect part, const AVFrame& previous)
{
    if (image.size() != recordingSize_ || image.depth() != 32 || previous.width != encoded_.width()
        || previous.height != encoded_.height() || previous.format != AV_PIX_FMT_YUV420P)
        return convert(image);
    // Even corners, so that each chroma sample comes from pixels of the part
    // alone, exactly as a whole conversion takes it.
    part &= QRect(QPoint(0, 0), encoded_);
    part.setLeft(part.left() & ~1);
    part.setTop(part.top() & ~1);
    part.setWidth((part.width() + 1) & ~1);
    part.setHeight((part.height() + 1) & ~1);
    part &= QRect(QPoint(0, 0), encoded_);
    // The area filter takes a part one chroma sample high or wide (two
    // pixels) for an edge and weighs it otherwise: two samples each way at least.
    if (!part.isEmpty() && (part.width() < 4 || part.height() < 4)) {
        if (encoded_.width() < 4 || encoded_.height() < 4)
            return convert(image);
        part.setWidth(std::max(part.width(), 4));
        part.setHeight(std::max(part.height(), 4));
        part.moveLeft(std::min(part.left(), encoded_.width() - part.width()));
        part.moveTop(std::min(part.top(), encoded_.height() - part.height()));
    }
    AvFramePtr frame = newFrame();
    if (!frame)
        return nullptr;
    av_image_copy(frame->data, frame->linesize, const_cast<const uint8_t**>(previous.data), previous.linesize,
                  AV_PIX_FMT_YUV420P, encoded_.width(), encoded_.height());
    if (part.isEmpty())
        return frame;
    swsPart_ = sws_getCachedContext(swsPart_, part.width(), part.height(), AV_PIX_FMT_BGR0, part.width(),
                                    part.height(), AV_PIX_FMT_YUV420P, kSameSizeFlags, nullptr, nullptr, nullptr);
    if (!swsPart_)
        return nullptr;
    // Into a picture of the part's own size first: the converter may write
    // past the end of a line, which in place would spoil the pixels beside it.
    if (!partPicture_ || partPicture_->width != part.width() || partPicture_->height != part.height()) {
        partPicture_.reset(av_frame_alloc());
        partPicture_->format = AV_PIX_FMT_YUV420P;
        partPicture_->width = part.width();
        partPicture_->height = part.height();
        if (av_frame_get_buffer(partPicture_.get(), kPlaneAlignment) < 0) {
            partPicture_.reset();
            return nullptr;
        }
    }
    const uint8_t* planes[1] = {image.constScanLine(part.top()) + qsizetype(part.left()) * 4};
    const int strides[1] = {int(image.bytesPerLine())};
    sws_scale(swsPart_, planes, strides, 0, part.height(), partPicture_->data, partPicture_->linesize);
    uint8_t* into[4] = {frame->data[0] + qsizetype(part.top()) * frame->linesize[0] + part.left(),
                        frame->data[1] + qsizetype(part.top() / 2) * frame->linesize[1] + part.left() / 2,
                        frame->data[2] + qsizetype(part.top() / 2) * frame->linesize[2] + part.left() / 2, nullptr};
    av_image_copy(into, frame->linesize, const_cast<const uint8_t**>(partPicture_->data), partPicture_->linesize,
                  AV_PIX_FMT_YUV420P, part.width(), part.height());
    return frame;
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
                                encoded_.height(), AV_PIX_FMT_YUV420P, source == encoded_ ? kSameSizeFlags : SWS_BILINEAR,
                                nullptr, nullptr, nullptr);
    if (!sws_)
        return nullptr;
    AvFramePtr frame = newFrame();
    if (!frame)
        return nullptr;
    const uint8_t* planes[1] = {image.constBits()};
    const int strides[1] = {int(image.bytesPerLine())};
    sws_scale(sws_, planes, strides, 0, source.height(), frame->data, frame->linesize);
    return frame;
}

}  // namespace kestrum::host
