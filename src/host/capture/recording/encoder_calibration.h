#pragma once

#include "host/capture/recording/encoder_speed.h"
#include "host/capture/recording/video_encoder.h"

namespace kestrum::host {

// The share of a frame's time the encoder may take: the grab and the
// conversion run beside it, and a loaded moment must not drop frames.
constexpr double kEncoderShareOfFrameTime = 0.6;

// Times the encoder at a few speeds on frames of the recording's size: the
// sample (YUV420P; without one a made-up picture) and moving, changing copies
// of it, so that motion search and residuals cost what a busy screen costs,
// not what identical frames do. The chosen speed is the slowest that takes
// at most kEncoderShareOfFrameTime of a frame's time. On two cores some 150
// to 250 ms at 1080p, 250 to 450 ms at 4K.
SpeedChoice calibrateEncoder(QSize size, int frameRate, const VideoEncoderSettings& settings, const AVFrame* sample);

// The recording's encoder, at the preset settings name or, with none, at the
// one calibrateEncoder chooses on sample (YUV420P at size, may be null: a
// made-up picture); the choice and its tries are logged.
platform::Result<std::unique_ptr<VideoEncoder>> openVideoEncoder(QSize size, int frameRate,
                                                                 const VideoEncoderSettings& settings,
                                                                 const AVFrame* sample = nullptr);

}  // namespace kestrum::host
