#include "host/capture/recording/audio_mixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrum::host {
namespace {

using Clock = AudioMixer::Clock;
constexpr int kRate = 48000;
constexpr int kChunk = 480;  // 10 ms
constexpr int kBlock = 1024;

const Clock::time_point kOrigin = Clock::time_point(std::chrono::hours(1));

Clock::time_point at(int64_t frame)
{
    return kOrigin + std::chrono::microseconds(frame * 1'000'000 / kRate);
}

// Feeds one mono source with a constant value from frame `from` to `to`.
void feed(AudioMixer& mixer, int source, int64_t from, int64_t to, float value)
{
    const std::vector<float> chunk(kChunk, value);
    for (int64_t f = from; f < to; f += kChunk)
        mixer.add(source, at(f), chunk.data(), kChunk);
}

// Every block until the mix ends, as one signal starting at position `from`.
std::vector<float> drain(AudioMixer& mixer, int64_t from = 0)
{
    std::vector<float> all, block;
    int64_t position = 0;
    while ((position = mixer.take(block, kBlock)) >= 0) {
        EXPECT_EQ(position, from + int64_t(all.size()));
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

TEST(AudioMixer, AddsSourcesOnOneTimeLineAndClipsTheSum)
{
    AudioMixer mixer(2, 1, kRate, kOrigin);
    feed(mixer, 0, 0, kRate, 0.25f);
    feed(mixer, 1, kRate / 2, kRate, 0.9f);
    mixer.close(kRate);
    const std::vector<float> mix = drain(mixer);
    ASSERT_GE(mix.size(), size_t(kRate));
    EXPECT_FLOAT_EQ(mix[100], 0.25f);
    EXPECT_FLOAT_EQ(mix[kRate / 2 + 100], 1.0f);  // 1.15 clipped
    EXPECT_EQ(mixer.report(0).late, 0);
    EXPECT_EQ(mixer.report(1).late, 0);
    EXPECT_EQ(mixer.report(1).first, kRate / 2);
    EXPECT_FLOAT_EQ(mixer.report(1).peak, 0.9f);
}

TEST(AudioMixer, SoundFromBeforeTheStartIsCutWithoutCountingAsLate)
{
    AudioMixer mixer(1, 1, kRate, kOrigin);
    feed(mixer, 0, -kRate / 4, kRate / 2, 0.5f);
    mixer.close(kRate / 2);
    const std::vector<float> mix = drain(mixer);
    EXPECT_FLOAT_EQ(mix.front(), 0.5f);
    EXPECT_EQ(mixer.report(0).late, 0);
    EXPECT_LT(mixer.report(0).first, 0);
}

TEST(AudioMixer, AStalledSourceHoldsTheMixBackHalfASecondAndItsLatePartIsCounted)
{
    AudioMixer mixer(2, 1, kRate, kOrigin);
    feed(mixer, 0, 0, kRate, 0.25f);
    // Source 1 is silent for a second: the mix goes on to half a second behind source 0.
    std::vector<float> block;
    int64_t taken = 0;
    while (taken + kBlock <= kRate / 2)
        taken = mixer.take(block, kBlock) + kBlock;
    // Then its whole second arrives at once; what was taken already is left out.
    feed(mixer, 1, 0, kRate, 0.5f);
    mixer.close(kRate);
    const std::vector<float> rest = drain(mixer, taken);
    EXPECT_EQ(mixer.report(1).late, taken);
    ASSERT_FALSE(rest.empty());
    EXPECT_FLOAT_EQ(rest[size_t(kRate * 3 / 4 - taken)], 0.75f);
}

}  // namespace
}  // namespace kestrum::host
