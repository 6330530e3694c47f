#pragma once

#include "host/capture/recording/av_handles.h"

#include <QImage>
#include <QRect>
#include <QSize>

namespace kestrum::host {

// The size H.264 in 4:2:0 can hold: each side cut down to an even number.
QSize encodedSize(QSize size);

// BGRA images to YUV 4:2:0 frames of the encoded size. An image of the
// recording's own size is cut (at most one pixel) where the encoded size is
// smaller, never scaled; an image of another size (a resized window) is scaled
// to fit. One thread at a time.
class FrameConverter {
public:
    FrameConverter(QSize recordingSize);
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    AvFramePtr convert(const QImage& image);
    // The frame `previous` with only `part` of image (of the recording's own
    // size) converted anew: what a frame costs when little of it changed.
    AvFramePtr convertPart(const QImage& image, QRect part, const AVFrame& previous);

private:
    AvFramePtr newFrame();

    QSize recordingSize_;
    QSize encoded_;
    SwsContext* sws_ = nullptr;
    SwsContext* swsPart_ = nullptr;  // for parts, whose size changes often
    AvFramePtr partPicture_;  // a part's conversion, before it is copied in
    // Picture buffers go back here once the encoder has taken their content,
    // so a recording reuses a handful of them instead of having fresh pages
    // cleared by the kernel for every frame.
    AvBufferPoolPtr pool_;
};

}  // namespace kestrum::host
