#pragma once

#include "host/capture/recording/av_handles.h"

#include <QImage>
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

private:
    QSize recordingSize_;
    QSize encoded_;
    SwsContext* sws_ = nullptr;
    // Picture buffers go back here once the encoder has taken their content,
    // so a recording reuses a handful of them instead of having fresh pages
    // cleared by the kernel for every frame.
    AvBufferPoolPtr pool_;
};

}  // namespace kestrum::host
