#pragma once

#include "platform/result.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace kestrum::host {

// One recording stream from the sound server (PulseAudio, or PipeWire's
// PulseAudio server): 32-bit float interleaved samples in chunks of about
// 10 ms, delivered on the stream's own thread ("audio.source"), each chunk
// stamped with the monotonic time of its first sample.
//
// The stamps come from counting samples, anchored where the data arrives: a
// chunk can arrive late (a busy machine leaves this thread waiting) but never
// before its sound exists, so the earliest anchor that arrivals imply is the
// true one. The server's own latency figures are not used: for monitor
// sources they are far off (hundreds of milliseconds on a null sink whose
// monitor delivers in real time). The anchor may move forward slowly, so that
// the sound card's clock cannot drift away from the system's.
class SoundSource {
public:
    using Clock = std::chrono::steady_clock;
    using Sink = std::function<void(const float* samples, int frames, Clock::time_point firstSample)>;

    ~SoundSource();
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    // Connects to the server and opens the source; fails when no server is
    // reachable or the source does not exist. "@DEFAULT_MONITOR@" is the
    // monitor of the default output.
    static platform::Result<std::unique_ptr<SoundSource>> open(const QString& device, int sampleRate, int channels,
                                                               const QString& streamName);

    // Chunks go to sink from now on, until stop().
    void start(Sink sink);
    void stop();

private:
    SoundSource() = default;
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, size_t bytes, void* self);
    void read();
    QString serverError() const;

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    QString name_;
    int sampleRate_ = 0;
    int channels_ = 0;
    Sink sink_;  // guarded by the loop's lock
    std::vector<float> silence_;
    int holes_ = 0;
    // Sample counting (on the loop's thread).
    int64_t framesRead_ = 0;
    bool anchored_ = false;
    Clock::time_point anchor_;  // when frame 0 sounded
    Clock::time_point windowMinimum_;  // earliest implied anchor in the current window
    Clock::time_point windowStart_;
};

}  // namespace kestrum::host
