#pragma once

#include "host/capture/recording/av_handles.h"
#include "host/capture/recording/frame_converter.h"
#include "platform/result.h"

#include <QSize>

#include <atomic>
#include <functional>
#include <memory>

struct x264_t;

namespace kestrum::host {

struct VideoEncoderSettings {
    // x264's speed/quality trade-off; empty: the slowest that keeps up on
    // this machine, found by timing the encoder on the recording's first frame.
    QString preset;
    // Constant quality; the bit rate below is only a ceiling.
    int crf = 21;
    int keyFrameInterval = 10;
};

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

// The bit-rate ceiling (b/s) of a recording of that size and rate.
int64_t videoBitRateCeiling(QSize size, int frameRate);

// Processors this process may run on (its affinity, not the machine's count).
int usableProcessors();

// H.264 High profile through libx264: quality-driven with the bit-rate ceiling
// as the VBV maximum, variable frame rate (timestamps in 1/90000 s). Every
// frame's packet comes out of the call that took the frame: no B-frames, no
// look-ahead, threads that share a frame in slices. A frame held back would
// reach the file late, and be lost with a crashed process.
class VideoEncoder {
public:
    static constexpr AVRational kTimeBase{1, 90000};
    using PacketSink = std::function<void(AVPacket*)>;

    // At a speed of encoderSpeeds() as it is: no calibration, no log line
    // (openVideoEncoder opens the recording's encoder).
    static platform::Result<std::unique_ptr<VideoEncoder>> openAt(QSize size, int frameRate,
                                                                  const VideoEncoderSettings& settings, int speed);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // What the file's video track is made of: size, profile, level, colours,
    // bit-rate ceiling and the SPS and PPS (Annex B) as extradata.
    const AVCodecContext* context() const { return context_.get(); }
    // The x264 preset the encoder works at (its analysis, after stepFaster()).
    // May be asked from any thread.
    QString preset() const;
    // How many threads share each frame.
    int threads() const { return threads_; }

    // Sends a frame (or nullptr to drain) and hands every packet that comes out to sink.
    bool encode(AVFrame* frame, const PacketSink& sink);
    // Frames taken and not yet given back as packets.
    int delayedFrames() const;
    // Goes on with the next faster preset's analysis (motion search, sub-pixel
    // refinement, partitions, trellis, references, 8x8 transform, deblocking,
    // psychovisual tuning) in the same stream: what the stream has fixed from
    // its start (CABAC, threads) stays. False when there is nothing faster.
    bool stepFaster();
    // Goes on with the analysis of that speed of encoderSpeeds(), within
    // what the stream has fixed (a stream opened at a faster speed cannot
    // take all of a slower one's: references, CABAC, the 8x8 transform).
    // The calibration tries speeds with it on one warmed-up encoder.
    bool workAt(int speed);

private:
    struct X264Deleter {
        void operator()(x264_t* encoder) const;
    };
    VideoEncoder() = default;

    std::unique_ptr<x264_t, X264Deleter> x264_;
    AvCodecContextPtr context_;
    AvPacketPtr packet_;
    std::atomic<int> speed_{0};  // index in encoderSpeeds()
    int threads_ = 1;
};

}  // namespace kestrum::host
