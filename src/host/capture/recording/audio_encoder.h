#pragma once

#include "host/capture/recording/av_handles.h"
#include "platform/result.h"

#include <functional>
#include <vector>

namespace kestrum::host {

// AAC through FFmpeg's native encoder: 48 kHz stereo from interleaved floats,
// time stamps in samples (1/sampleRate s).
class AudioEncoder {
public:
    using PacketSink = std::function<void(AVPacket*)>;

    static platform::Result<std::unique_ptr<AudioEncoder>> open(int sampleRate, int channels);
    const AVCodecContext* context() const { return context_.get(); }
    int frameSize() const { return context_->frame_size; }

    // One block of frameSize() frames at position (nullptr: drain).
    bool encode(const std::vector<float>* interleaved, int64_t position, const PacketSink& sink);

private:
    AudioEncoder() = default;
    AvCodecContextPtr context_;
    AvPacketPtr packet_;
};

}  // namespace kestrum::host
