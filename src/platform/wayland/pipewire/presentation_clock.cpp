#include "platform/wayland/pipewire/presentation_clock.h"

#include <algorithm>

namespace kestrum::platform::wayland::pipewire {

namespace {

constexpr int64_t kTrustedDrift = 1'000'000'000;  // ns

int64_t nanoseconds(PresentationClock::Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

PresentationClock::Clock::time_point fromNanoseconds(int64_t ns)
{
    return PresentationClock::Clock::time_point(
        std::chrono::duration_cast<PresentationClock::Clock::duration>(std::chrono::nanoseconds(ns)));
}

}  // namespace

PresentationClock::Clock::time_point PresentationClock::shownAt(std::optional<int64_t> pts, Clock::time_point arrival)
{
    const int64_t arrived = nanoseconds(arrival);
    if (!pts || *pts < 0) {
        source_ = Source::arrival;
        return arrival;
    }
    // Stamped on our own clock: shown no later than it arrived.
    if (*pts <= arrived && arrived - *pts < kTrustedDrift) {
        source_ = Source::monotonic;
        return fromNanoseconds(*pts);
    }
    // Another clock: the frame that came quickest fixes the offset. A jump of
    // the sender's clock (a restarted pipeline) starts again from this frame.
    const int64_t delay = arrived - *pts;
    if (!offset_ || delay < *offset_ || delay - *offset_ > kTrustedDrift)
        offset_ = delay;
    source_ = Source::sender;
    return fromNanoseconds(std::min(arrived, *pts + *offset_));
}

}  // namespace kestrum::platform::wayland::pipewire
