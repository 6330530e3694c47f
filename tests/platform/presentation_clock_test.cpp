/*
 * Feeds one PresentationClock a fixed run of frame times and arrivals, all relative to a single
 * base, and checks the shown time and the reported source after each. The steps are one story, not
 * independent cases: the clock carries what it learned from earlier frames, so adding, removing or
 * reordering a step can change what later ones should give.
 */
#include "platform/wayland/pipewire/presentation_clock.h"

#include <gtest/gtest.h>

namespace kestrum::platform::wayland::pipewire {
namespace {

using Clock = PresentationClock::Clock;
using Source = PresentationClock::Source;
using namespace std::chrono_literals;

int64_t ns(Clock::time_point t) { return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count(); }

TEST(PresentationClock, MonotonicTimesAsTheyAreOtherClocksAtTheQuickestDelayNoneAtArrival)
{
    const Clock::time_point base = Clock::now();
    struct Step {
        const char* what;
        std::optional<int64_t> pts;  // ns; on the monotonic clock when built from base
        Clock::duration arrivedAfterBase;
        Clock::duration shownAfterBase;
        Source source;
    };
    const int64_t b = ns(base);
    // With 1000 ms shown at 100, the offset is −900 ms, so 1033 gives 133. 1066 would give 166,
    // after its arrival at 160, so the offset drops to −906; 1100 would then give 194 and is held
    // to 190.
    const Step steps[] = {
        {"no time: its arrival", std::nullopt, 10ms, 10ms, Source::arrival},
        {"the monotonic clock, 20 ms on the way", b + 20'000'000, 40ms, 20ms, Source::monotonic},
        // The sender's running time: 1 s at the first frame, which took 30 ms.
        {"a clock of its own: its first frame fixes the offset", 1'000'000'000, 100ms, 100ms, Source::sender},
        {"a later frame keeps the spacing", 1'033'000'000, 140ms, 133ms, Source::sender},
        {"a quicker frame moves the offset", 1'066'000'000, 160ms, 160ms, Source::sender},
        {"never after its arrival", 1'100'000'000, 190ms, 190ms, Source::sender},
        {"a reset of the sender's clock starts again", 5'000'000, 2300ms, 2300ms, Source::sender},
        {"a negative time is no time", -1, 2400ms, 2400ms, Source::arrival},
    };
    PresentationClock clock;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const Clock::time_point shown = clock.shownAt(s.pts, base + s.arrivedAfterBase);
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(shown - base).count(),
                  std::chrono::duration_cast<std::chrono::milliseconds>(s.shownAfterBase).count());
        EXPECT_EQ(clock.source(), s.source);
    }
}

}  // namespace
}  // namespace kestrum::platform::wayland::pipewire
