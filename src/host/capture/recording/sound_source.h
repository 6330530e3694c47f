#pragma once

#include "platform/result.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

struct pa_simple;

namespace kestrum::host {

// One recording stream from the sound server (PulseAudio, or PipeWire's
// PulseAudio server): 32-bit float interleaved samples, read on a thread of its
// own in chunks of 10 ms, each chunk stamped with the monotonic time of its
// first sample.
class SoundSource {
public:
    using Clock = std::chrono::steady_clock;
    using Sink = std::function<void(const float* samples, int frames, Clock::time_point firstSample)>;

    ~SoundSource();
    // Connects to the server and opens the source; fails when no server is
    // reachable or the source does not exist. "@DEFAULT_MONITOR@" is the
    // monitor of the default output.
    static platform::Result<std::unique_ptr<SoundSource>> open(const QString& device, int sampleRate, int channels,
                                                               const QString& streamName);

    void start(Sink sink);
    void stop();

private:
    SoundSource() = default;
    void run(Sink sink);

    pa_simple* stream_ = nullptr;
    int sampleRate_ = 0;
    int channels_ = 0;
    QString device_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace kestrum::host
