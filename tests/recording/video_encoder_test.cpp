// The recording's H.264 encoder: every frame's packet comes out of the call
// that took the frame, at each speed and across a change of speed in the
// middle of a stream; the speed is chosen by timing, and a run of dropped
// frames makes it faster.

#include "host/capture/recording/encoder_speed.h"
#include "host/capture/recording/encoder_calibration.h"
#include "host/capture/recording/video_encoder.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace kestrum::host {
namespace {

// Moving content: a box and stripes that shift with n.
AvFramePtr movingFrame(FrameConverter& converter, QSize size, int n)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(40, 40, 48));
    QPainter p(&image);
    for (int y = (n * 3) % 12; y < size.height(); y += 12)
        p.fillRect(0, y, size.width(), 2, QColor(200, 200, 190));
    p.fillRect((n * 11) % size.width(), (n * 5) % size.height(), 40, 30, QColor::fromHsv((n * 23) % 360, 220, 230));
    p.end();
    return converter.convert(image);
}

// Decodes the packets as a player would: how many pictures come out.
int decodedPictures(const AVCodecContext* description, const std::vector<AvPacketPtr>& packets)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AvCodecContextPtr decoder(avcodec_alloc_context3(codec));
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    avcodec_parameters_from_context(parameters, description);
    avcodec_parameters_to_context(decoder.get(), parameters);
    avcodec_parameters_free(&parameters);
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return -1;
    AvFramePtr picture(av_frame_alloc());
    int pictures = 0;
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), picture.get()) >= 0)
            ++pictures;
    };
    for (const AvPacketPtr& packet : packets) {
        if (avcodec_send_packet(decoder.get(), packet.get()) < 0)
            return -1;
        drain();
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return pictures;
}

// Frames in, packets out: after every call as many of one as of the other.
struct Stream {
    std::vector<AvPacketPtr> packets;
    int framesIn = 0;
    int lastKey = -1;
    int longestWithoutKey = 0;

    void encode(VideoEncoder& encoder, FrameConverter& converter, QSize size)
    {
        AvFramePtr frame = movingFrame(converter, size, framesIn);
        frame->pts = int64_t(framesIn) * VideoEncoder::kTimeBase.den / 30;
        ++framesIn;
        ASSERT_TRUE(encoder.encode(frame.get(), [&](AVPacket* packet) {
            EXPECT_EQ(packet->pts, packet->dts);
            if (packet->flags & AV_PKT_FLAG_KEY)
                lastKey = int(packets.size());
            longestWithoutKey = std::max(longestWithoutKey, int(packets.size()) - lastKey);
            packets.emplace_back(av_packet_clone(packet));
        }));
        EXPECT_EQ(int(packets.size()), framesIn) << "at " << qPrintable(encoder.preset());
        EXPECT_EQ(encoder.delayedFrames(), 0) << "at " << qPrintable(encoder.preset());
    }
};

const QSize kSize(320, 240);

TEST(VideoEncoder, EachSpeedGivesEveryFramesPacketAtOnce)
{
    for (int speed = 0; speed < int(encoderSpeeds().size()); ++speed) {
        SCOPED_TRACE(encoderSpeeds()[size_t(speed)]);
        auto encoder = VideoEncoder::openAt(kSize, 30, VideoEncoderSettings{}, speed);
        ASSERT_TRUE(encoder.ok());
        EXPECT_EQ(encoder.value()->preset(), QLatin1String(encoderSpeeds()[size_t(speed)]));
        FrameConverter converter(kSize);
        Stream stream;
        for (int n = 0; n < 25; ++n)
            stream.encode(*encoder.value(), converter, kSize);
        // Draining gives nothing more: nothing was held back.
        ASSERT_TRUE(encoder.value()->encode(nullptr, [&](AVPacket*) { ADD_FAILURE() << "a held-back packet"; }));
        EXPECT_EQ(stream.lastKey >= 0 ? stream.packets.front()->flags & AV_PKT_FLAG_KEY : 0, AV_PKT_FLAG_KEY);
        EXPECT_LE(stream.longestWithoutKey, 10);
        EXPECT_EQ(decodedPictures(encoder.value()->context(), stream.packets), stream.framesIn);
        // High profile on every speed (the fastest without CABAC).
        EXPECT_EQ(encoder.value()->context()->profile, FF_PROFILE_H264_HIGH);
    }
}

TEST(VideoEncoder, StepsFasterInTheSameStreamDownToTheFastestAnalysis)
{
    auto encoder = VideoEncoder::openAt(kSize, 30, VideoEncoderSettings{}, 0);
    ASSERT_TRUE(encoder.ok());
    FrameConverter converter(kSize);
    Stream stream;
    QStringList presets{encoder.value()->preset()};
    for (;;) {
        for (int n = 0; n < 4; ++n)
            stream.encode(*encoder.value(), converter, kSize);
        if (!encoder.value()->stepFaster())
            break;
        presets << encoder.value()->preset();
    }
    EXPECT_EQ(presets.join(' '), "medium fast faster veryfast superfast ultrafast");
    EXPECT_EQ(decodedPictures(encoder.value()->context(), stream.packets), stream.framesIn);
}

TEST(VideoEncoder, CalibrationChoosesASpeedOfTheLadder)
{
    // Not which one: that is this machine's speed.
    auto encoder = openVideoEncoder(kSize, 30, VideoEncoderSettings{});
    ASSERT_TRUE(encoder.ok());
    EXPECT_TRUE(encoderSpeedIndex(encoder.value()->preset()).has_value());
    EXPECT_FALSE(openVideoEncoder(kSize, 30, VideoEncoderSettings{QStringLiteral("warp")}).ok());
}

TEST(EncoderSpeed, CalibrationTakesTheSlowestSpeedWithinTheBudget)
{
    // Milliseconds a frame at each speed (medium .. ultrafast); the budget is 20.
    const struct {
        const char* what;
        std::vector<double> perFrame;
        double costLimit;
        const char* chosen;
        const char* tried;
    } cases[] = {
        {"a fast machine", {15, 12, 9, 7, 5, 3}, 1000, "medium", "veryfast faster fast medium"},
        {"fast stops where it is over", {40, 30, 14, 10, 6, 3}, 1000, "faster", "veryfast faster fast"},
        {"no room to spare: no slower try", {40, 30, 25, 18, 10, 5}, 1000, "veryfast", "veryfast"},
        {"slow machine", {90, 70, 50, 30, 18, 8}, 1000, "superfast", "veryfast superfast"},
        {"nothing keeps up", {200, 150, 120, 35, 25, 15}, 1000, "ultrafast", "veryfast superfast"},
        {"far over skips a step", {200, 150, 120, 90, 60, 30}, 1000, "ultrafast", "veryfast"},
        {"the calibration's time runs out", {15, 12, 9, 7, 5, 3}, 150, "faster", "veryfast faster"},
    };
    for (const auto& c : cases) {
        QStringList tried;
        const auto measure = [&](int speed) -> std::optional<SpeedTrial> {
            tried << QLatin1String(encoderSpeeds()[size_t(speed)]);
            return SpeedTrial{c.perFrame[size_t(speed)], 100};
        };
        const SpeedChoice choice = calibrateSpeed(measure, 20, c.costLimit);
        EXPECT_STREQ(encoderSpeeds()[size_t(choice.speed)], c.chosen) << c.what;
        EXPECT_EQ(tried.join(' '), c.tried) << c.what;
        EXPECT_EQ(choice.trials, tried.size()) << c.what;
    }
    // A speed the encoder cannot open at counts as too slow.
    const SpeedChoice none = calibrateSpeed([](int) { return std::optional<SpeedTrial>(); }, 20, 1000);
    EXPECT_EQ(none.trials, 2);
    EXPECT_STREQ(encoderSpeeds()[size_t(none.speed)], "ultrafast");
}

TEST(EncoderSpeed, OnlyDropsThatGoOnForTwoSecondsMakeTheEncoderFaster)
{
    using namespace std::chrono_literals;
    using Clock = FallingBehind::Clock;
    // Times (ms from the start) of the encoder's looks at the drop count, and
    // the count then; the times at which it should step faster.
    const struct {
        const char* what;
        std::vector<std::pair<int, int64_t>> looks;
        std::vector<int> steps;
    } cases[] = {
        {"no drops", {{0, 0}, {1000, 0}, {2500, 0}, {5000, 0}}, {}},
        {"a burst", {{0, 0}, {100, 3}, {200, 5}, {3000, 5}, {4000, 5}}, {}},
        {"drops every half second", {{0, 1}, {500, 2}, {1000, 3}, {1500, 4}, {2000, 5}, {2500, 6}}, {2000}},
        {"a gap of more than a second starts again",
         {{0, 1}, {800, 2}, {2000, 3}, {2900, 4}, {3800, 5}, {4100, 6}},
         {4100}},
        {"each step needs its own two seconds",
         {{0, 1}, {1000, 2}, {2000, 3}, {2500, 4}, {3500, 5}, {4500, 6}},
         {2000, 4500}},
    };
    for (const auto& c : cases) {
        FallingBehind behind;
        const Clock::time_point start{};
        std::vector<int> steps;
        for (const auto& [ms, dropped] : c.looks)
            if (behind.note(start + std::chrono::milliseconds(ms), dropped))
                steps.push_back(ms);
        EXPECT_EQ(steps, c.steps) << c.what;
    }
}

}  // namespace
}  // namespace kestrum::host
