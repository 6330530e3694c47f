#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace kestrum::platform::wayland::pipewire {

// Turns the presentation times a stream's buffers carry into moments of
// steady_clock, so that a recording keeps the time the desktop showed each
// frame, whatever the delay until it arrived. A time on the monotonic clock
// (steady_clock's on Linux: what compositors stamp) is taken as it is; a time
// on the sender's own clock (a pipeline's running time) is moved onto
// steady_clock at the smallest delay seen (anew when that delay jumps by
// more than a second: the sender's clock was reset). A frame without a time
// counts as shown when it arrived.
class PresentationClock {
public:
    using Clock = std::chrono::steady_clock;
    enum class Source { arrival, monotonic, sender };

    Clock::time_point shownAt(std::optional<int64_t> ptsNanoseconds, Clock::time_point arrival);
    // What the last frame's moment came from.
    Source source() const { return source_; }

private:
    std::optional<int64_t> offset_;  // arrival minus presentation time, in ns
    Source source_ = Source::arrival;
};

}  // namespace kestrum::platform::wayland::pipewire
