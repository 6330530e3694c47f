#include "host/capture/recording/fragmented_mp4_writer.h"
#include "host/capture/recording/mp4_file.h"
#include "host/capture/recording/encoder_calibration.h"
#include "host/capture/recording/video_encoder.h"
#include "recording/media_probe.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace kestrum::host {
namespace {

// Frames at the given capture times (seconds from the first), the file
// finished at `end`; returns what a reader sees of the plain file.
test::MediaInfo record(const QString& path, const std::vector<double>& times, double end)
{
    const QSize size(64, 48);
    auto encoder = openVideoEncoder(size, 60, VideoEncoderSettings{});
    EXPECT_TRUE(encoder.ok());
    auto writer = FragmentedMp4Writer::create(path, encoder.value()->context(), nullptr);
    EXPECT_TRUE(writer.ok());
    FrameConverter converter(size);
    const auto sink = [&](AVPacket* packet) { writer.value()->write(FragmentedMp4Writer::Video, packet); };
    const auto ticks = [](double seconds) { return int64_t(seconds * VideoEncoder::kTimeBase.den + 0.5); };
    int n = 0;
    for (const double t : times) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(QColor::fromHsv((n++ * 7) % 360, 200, 200));
        AvFramePtr frame = converter.convert(image);
        frame->pts = ticks(t);
        encoder.value()->encode(frame.get(), sink);
    }
    encoder.value()->encode(nullptr, sink);
    EXPECT_TRUE(writer.value()->finish(ticks(end)).ok());
    writer.value().reset();
    EXPECT_TRUE(rewriteAsFastStart(path).ok());
    return test::probe(path);
}

// However the frames' times are spaced, the file lasts from its first frame
// to the stop: a slow first grab (a loaded machine) or a still stretch must
// not shorten it.
TEST(Mp4Timing, TheFileLastsFromTheFirstFrameToTheStop)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        double firstGap;  // the second frame's time
        double interval;
    } cases[] = {
        {"even", 1.0 / 60, 1.0 / 60},
        {"slow-first-grab", 0.215, 1.0 / 60},
        {"slow-first-grab-at-30", 0.4, 1.0 / 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> times{0.0};
        for (double t = c.firstGap; t < 3.4; t += c.interval)
            times.push_back(t);
        const double end = 3.494;
        const test::MediaInfo info = record(dir.filePath(QString::fromLatin1(c.name) + ".mp4"), times, end);
        EXPECT_EQ(info.videoPackets, int(times.size()));
        EXPECT_NEAR(info.videoDuration, end, 0.002);
        EXPECT_NEAR(info.duration, end, 0.002);
    }
}

}  // namespace
}  // namespace kestrum::host
