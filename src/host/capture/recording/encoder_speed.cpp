#include "host/capture/recording/encoder_speed.h"

#include <array>

namespace kestrum::host {

namespace {

constexpr std::array<const char*, 6> kSpeeds = {"medium", "fast", "faster", "veryfast", "superfast", "ultrafast"};
// Where the tries start: on a common machine at 1080p the answer is near it,
// so that one or two tries find it.
constexpr int kFirstTry = 3;  // "veryfast"
// A gap in drops this long ends a run of them: the encoder has caught up.
constexpr auto kCaughtUp = std::chrono::seconds(1);

}  // namespace

std::span<const char* const> encoderSpeeds()
{
    return kSpeeds;
}

std::optional<int> encoderSpeedIndex(const QString& preset)
{
    for (size_t i = 0; i < kSpeeds.size(); ++i)
        if (preset == QLatin1String(kSpeeds[i]))
            return int(i);
    return std::nullopt;
}

SpeedChoice calibrateSpeed(const std::function<std::optional<SpeedTrial>(int speed)>& measure, double budget,
                           double costLimit)
{
    const int fastest = int(kSpeeds.size()) - 1;
    SpeedChoice choice;
    choice.budget = budget;
    const auto attempt = [&](int speed) {
        std::optional<SpeedTrial> trial = measure(speed);
        ++choice.trials;
        if (trial) {
            choice.cost += trial->cost;
            choice.tried.emplace_back(speed, trial->millisecondsPerFrame);
        }
        return trial;
    };
    int speed = kFirstTry;
    std::optional<SpeedTrial> trial = attempt(speed);
    if (trial && trial->millisecondsPerFrame <= budget) {
        choice.speed = speed;
        choice.millisecondsPerFrame = trial->millisecondsPerFrame;
        // A slower speed costs more than this one; one that has no room to
        // spare is not worth the try.
        while (choice.speed > 0 && choice.cost < costLimit && choice.millisecondsPerFrame <= budget * 0.8) {
            trial = attempt(choice.speed - 1);
            if (!trial || trial->millisecondsPerFrame > budget)
                break;
            --choice.speed;
            choice.millisecondsPerFrame = trial->millisecondsPerFrame;
        }
        return choice;
    }
    while (++speed < fastest) {
        // Far over: the next step would be over too.
        if (trial && trial->millisecondsPerFrame > budget * 2)
            continue;
        trial = attempt(speed);
        if (trial && trial->millisecondsPerFrame <= budget) {
            choice.speed = speed;
            choice.millisecondsPerFrame = trial->millisecondsPerFrame;
            return choice;
        }
    }
    choice.speed = fastest;
    choice.millisecondsPerFrame = 0;
    return choice;
}

bool FallingBehind::note(Clock::time_point now, int64_t droppedSoFar)
{
    if (droppedSoFar > dropped_) {
        dropped_ = droppedSoFar;
        if (!since_ || now - lastDrop_ > kCaughtUp)
            since_ = now;
        lastDrop_ = now;
    } else if (since_ && now - lastDrop_ > kCaughtUp) {
        since_.reset();
    }
    if (since_ && now - *since_ >= patience_) {
        since_.reset();
        return true;
    }
    return false;
}

}  // namespace kestrum::host
