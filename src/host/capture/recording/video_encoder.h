#pragma once

#include "host/capture/recording/av_handles.h"
#include "host/capture/recording/frame_converter.h"
#include "platform/result.h"

#include <QSize>

#include <functional>

namespace kestrum::host {

struct VideoEncoderSettings {
    // x264's speed/quality trade-off; empty: presetFor the recording and
    // this machine.
    QString preset;
    // Constant quality; the bit rate below is only a ceiling.
    int crf = 21;
    int keyFrameInterval = 10;
};

// The x264 preset for size at frameRate on this many processors: "veryfast"
// where they keep up with it, else "superfast", the fastest that still writes
// High profile with CABAC and B-frames ("ultrafast" drops all three and
// doubles the file). From bench/recording_bench on two cores at 1080p and
// 30 fps: "veryfast" drops frames of full-screen text, "superfast" none.
QString presetFor(QSize size, int frameRate, int processors);

// The ceiling for the video bit rate: width × height × 200 b/s, at least 50 Mb/s.
int64_t maximumBitRate(QSize size);

// The H.264 level a recording signals, and the High-profile bit rate that
// level allows (b/s): the lowest level from 4.1 up (the floor of what common
// hardware decoders play at 1080p) whose frame size and macroblock rate hold
// the recording's. The bit-rate ceiling is cut to the level's, so that the
// stream keeps what it signals.
struct H264Level {
    int idc = 0;  // ten times the level: 41 for 4.1
    int64_t maxBitRate = 0;
};
H264Level h264LevelFor(QSize encodedSize, int frameRate);

// H.264 High profile through libx264: quality-driven with the bit-rate ceiling
// as the VBV maximum, variable frame rate (timestamps in 1/90000 s).
class VideoEncoder {
public:
    static constexpr AVRational kTimeBase{1, 90000};
    using PacketSink = std::function<void(AVPacket*)>;

    static platform::Result<std::unique_ptr<VideoEncoder>> open(QSize size, int frameRate,
                                                                const VideoEncoderSettings& settings);
    const AVCodecContext* context() const { return context_.get(); }
    // The x264 preset the encoder works at.
    QString preset() const { return preset_; }

    // Sends a frame (or nullptr to drain) and hands every packet that comes out to sink.
    bool encode(AVFrame* frame, const PacketSink& sink);

private:
    VideoEncoder() = default;
    AvCodecContextPtr context_;
    AvPacketPtr packet_;
    QString preset_;
};

}  // namespace kestrum::host
