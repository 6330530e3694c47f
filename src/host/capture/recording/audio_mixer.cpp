/*
 * Sums sound from several sources into one buffer, mix_, whose first sample sits at position
 * base_. add() places a chunk by its time stamp and wakes the consumer; take() waits until
 * readyLocked() reports enough, cuts a block off the front and moves base_ on. close() fixes the
 * end and releases a waiting take(). One mutex guards all the changing state.
 */
#include "host/capture/recording/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kestrum::host {

AudioMixer::AudioMixer(int sources, int channels, int sampleRate, Clock::time_point origin)
    : channels_(channels), sampleRate_(sampleRate), origin_(origin), next_(size_t(sources), -1),
      written_(size_t(sources), 0), reports_(size_t(sources))
{
}

int64_t AudioMixer::position(Clock::time_point t) const
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(t - origin_).count();
    // At 48000 Hz, 10 ms after the origin is 10000 * 48000 / 1000000 = 480. Times before the
    // origin give negative positions.
    return micros * sampleRate_ / 1'000'000;
}

void AudioMixer::add(int source, Clock::time_point firstSample, const float* interleaved, int frames)
{
    const int64_t stamped = position(firstSample);
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        int64_t& next = next_[size_t(source)];
        // The tolerance at 48000 Hz is 1440 samples. A negative next, before the first chunk or
        // while still ahead of the origin, takes the stamp as it is.
        if (next < 0 || std::llabs(stamped - next) > sampleRate_ * 3 / 100)
            next = stamped;
        int64_t at = next;
        next += frames;
        // The maximum keeps a source that was moved back in time from lowering what has already
        // been reported as ready.
        written_[size_t(source)] = std::max(written_[size_t(source)], next);
        SourceReport& report = reports_[size_t(source)];
        if (report.frames == 0)
            report.first = at;
        report.frames += frames;
        for (int i = 0, n = frames * channels_; i < n; ++i)
            report.peak = std::max(report.peak, std::abs(interleaved[i]));
        // What lies before the recording's start, or where the mix was taken
        // already, is cut; only the latter is the source's lateness.
        const int64_t lateFrom = std::max<int64_t>(at, 0), lateTo = std::min(next, base_);
        if (lateTo > lateFrom)
            report.late += lateTo - lateFrom;
        if (next <= base_)
            return;
        int skip = 0;
        if (at < base_) {
            // With base_ 960, a chunk of 480 frames at 900 loses its first 60 and adds the other
            // 420 from 960 on.
            skip = int(std::min<int64_t>(frames, base_ - at));
            at += skip;
        }
        const size_t needed = size_t(next - base_) * size_t(channels_);
        // New room is zeroed, so gaps stay silent and += works for whichever source arrives first.
        if (mix_.size() < needed)
            mix_.resize(needed, 0.0f);
        size_t offset = size_t(at - base_) * size_t(channels_);
        for (size_t i = size_t(skip) * size_t(channels_), n = size_t(frames) * size_t(channels_); i < n; ++i)
            mix_[offset++] += interleaved[i];
    }
    changed_.notify_all();
}

AudioMixer::SourceReport AudioMixer::report(int source) const
{
    std::lock_guard lock(mutex_);
    return reports_[size_t(source)];
}

// The position up to which the mix may be taken; the caller holds mutex_, and there must be at
// least one source. At 48000 Hz, sources written to 10000 and 48000 give max(10000, 48000 - 24000)
// = 24000.
int64_t AudioMixer::readyLocked() const
{
    if (closed_)
        return end_;
    const int64_t slowest = *std::min_element(written_.begin(), written_.end());
    const int64_t fastest = *std::max_element(written_.begin(), written_.end());
    // A source that stalls holds the mix back by half a second at most.
    return std::max(slowest, fastest - sampleRate_ / 2);
}

int64_t AudioMixer::take(std::vector<float>& block, int frames)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return readyLocked() - base_ >= frames || (closed_ && base_ >= end_) || closed_; });
    if (readyLocked() <= base_)
        return -1;
    block.assign(size_t(frames) * size_t(channels_), 0.0f);
    // mix_ may be shorter than the block; the rest stays silent. Clipping waits until here because
    // later sources may still bring a sum back into range.
    const size_t available = std::min(mix_.size(), block.size());
    for (size_t i = 0; i < available; ++i)
        block[i] = std::clamp(mix_[i], -1.0f, 1.0f);
    mix_.erase(mix_.begin(), mix_.begin() + std::ptrdiff_t(available));
    const int64_t at = base_;
    // base_ moves by the whole block, even the last one: with an end of 1500 and blocks of 1024,
    // the blocks start at 0 and 1024, then -1 follows.
    base_ += frames;
    return at;
}

void AudioMixer::close(int64_t endPosition)
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        end_ = endPosition;
    }
    changed_.notify_all();
}

}  // namespace kestrum::host
