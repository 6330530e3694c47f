#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace kestrum::host {

// Lays the chunks of one or more sound sources on one time line, counted in
// sample frames since origin (the recording's first video frame), and adds
// them up. Each source's chunks follow each other sample by sample while their
// time stamps agree within 30 ms; beyond that the source is moved to where its
// stamps say (a gap becomes silence, an overlap is cut), so the sound never
// drifts from the video. Sources write from their own threads; one consumer
// takes the mix in blocks.
class AudioMixer {
public:
    using Clock = std::chrono::steady_clock;

    AudioMixer(int sources, int channels, int sampleRate, Clock::time_point origin);

    void add(int source, Clock::time_point firstSample, const float* interleaved, int frames);
    // Waits for the next block of frames (interleaved, clipped to [-1, 1]) and
    // returns its position; -1 once closed and nothing is left.
    int64_t take(std::vector<float>& block, int frames);
    // No more input; the mix ends at endPosition (silence fills up to it).
    void close(int64_t endPosition);

    int64_t position(Clock::time_point t) const;

    // What became of one source's sound, for the log: a source that is
    // silent, or that comes so late that its sound is left out, is otherwise
    // invisible in the file.
    struct SourceReport {
        int64_t frames = 0;  // received
        int64_t late = 0;  // left out: their place in the mix had been taken already
        int64_t first = 0;  // position of the first frame received
        float peak = 0.0f;  // largest magnitude received
    };
    SourceReport report(int source) const;

private:
    int64_t readyLocked() const;

    const int channels_;
    const int sampleRate_;
    const Clock::time_point origin_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<float> mix_;  // from base_ on
    int64_t base_ = 0;
    std::vector<int64_t> next_;  // where each source's next chunk goes; -1 before its first
    std::vector<int64_t> written_;
    std::vector<SourceReport> reports_;
    bool closed_ = false;
    int64_t end_ = 0;
};

}  // namespace kestrum::host
