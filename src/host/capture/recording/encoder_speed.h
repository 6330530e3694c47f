#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kestrum::host {

// The speeds the recording's H.264 encoder works at, as x264 presets from
// the slowest (smallest file) to the fastest. All write High profile; all
// but the last with CABAC: the last ("ultrafast") has none, and its file
// may be half as big again.
std::span<const char* const> encoderSpeeds();
// The index of a preset in encoderSpeeds(); nothing for one not on it.
std::optional<int> encoderSpeedIndex(const QString& preset);

// One timed try of the encoder at a speed on frames of the recording's size.
struct SpeedTrial {
    double millisecondsPerFrame = 0;  // a key frame weighed in as the stream has them
    double cost = 0;  // milliseconds the try took, opening the encoder included
};

// What calibrateSpeed chose and what finding it cost.
struct SpeedChoice {
    int speed = 0;  // index in encoderSpeeds()
    double millisecondsPerFrame = 0;  // as measured at that speed (0: not measured)
    double budget = 0;  // milliseconds a frame it had to keep within
    double cost = 0;  // milliseconds, all tries together
    int trials = 0;
    // Each try's speed and milliseconds a frame, in the order they were made.
    std::vector<std::pair<int, double>> tried;
};

// The slowest speed that encodes a frame within budget milliseconds: tries
// start in the middle of the ladder and go slower while each keeps within
// it (and while the calibration's own time, costLimit milliseconds, lasts),
// or faster until one does. A step of the ladder is less than twice as fast
// as the one before, so a speed more than twice over the budget skips the
// next. The fastest speed is taken untried when nothing slower keeps up:
// there is nothing left to fall back to. measure answers nothing for a speed
// the encoder cannot open at.
SpeedChoice calibrateSpeed(const std::function<std::optional<SpeedTrial>(int speed)>& measure, double budget,
                           double costLimit);

// Tells when an encoder that keeps dropping frames (its queue full) should
// go faster: after drops that go on, with gaps of at most a second, for
// patience. Each step needs a new patience. Free of threads and clocks of
// its own, so that it can be tested on made-up times.
class FallingBehind {
public:
    using Clock = std::chrono::steady_clock;
    explicit FallingBehind(Clock::duration patience = std::chrono::seconds(2)) : patience_(patience) {}

    // The drops so far at now; true once the encoder should step faster.
    bool note(Clock::time_point now, int64_t droppedSoFar);

private:
    Clock::duration patience_;
    int64_t dropped_ = 0;
    std::optional<Clock::time_point> since_;  // the first drop of the run
    Clock::time_point lastDrop_;
};

}  // namespace kestrum::host
