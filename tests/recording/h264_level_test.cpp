// The H.264 level a recording's stream signals, as ffprobe reads it from a
// finished file: the lowest that common hardware decoders accept for its
// size and rate, with a bit-rate ceiling inside that level.

#include "host/capture/recording/fragmented_mp4_writer.h"
#include "host/capture/recording/mp4_file.h"
#include "host/capture/recording/encoder_calibration.h"
#include "host/capture/recording/video_encoder.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrum::host {
namespace {

// A few frames of that size and rate written and finished as a recording is;
// what ffprobe says of its video stream ("level=41").
QString probedLevel(const QString& path, QSize size, int frameRate)
{
    auto encoder = openVideoEncoder(size, frameRate, VideoEncoderSettings{});
    if (!encoder.ok())
        return QStringLiteral("no encoder");
    auto writer = FragmentedMp4Writer::create(path, encoder.value()->context(), nullptr);
    if (!writer.ok())
        return QStringLiteral("no writer");
    FrameConverter converter(size);
    const auto sink = [&](AVPacket* packet) { writer.value()->write(FragmentedMp4Writer::Video, packet); };
    QImage image(size, QImage::Format_ARGB32);
    for (int n = 0; n < 3; ++n) {
        image.fill(QColor::fromHsv(n * 40, 200, 200));
        AvFramePtr frame = converter.convert(image);
        frame->pts = int64_t(n) * VideoEncoder::kTimeBase.den / frameRate;
        encoder.value()->encode(frame.get(), sink);
    }
    encoder.value()->encode(nullptr, sink);
    const int64_t end = int64_t(3) * VideoEncoder::kTimeBase.den / frameRate;
    if (!writer.value()->finish(end).ok())
        return QStringLiteral("not finished");
    writer.value().reset();
    if (!rewriteAsFastStart(path).ok())
        return QStringLiteral("not rewritten");
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                              "stream=level", "-of", "default=noprint_wrappers=1", path});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return QStringLiteral("ffprobe failed: ") + QString::fromUtf8(ffprobe.readAllStandardError());
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

TEST(H264Level, EachSizeAndRateSignalsTheLowestLevelThatHoldsIt)
{
    QTemporaryDir dir;
    struct Case {
        QSize size;
        int frameRate;
        const char* level;
        int64_t highestBitRate;  // the level's, High profile
    };
    for (const Case& c : {Case{{1280, 720}, 30, "level=41", 62'500'000}, Case{{1920, 1080}, 30, "level=41", 62'500'000},
                          Case{{1920, 1080}, 60, "level=42", 62'500'000},
                          Case{{2560, 1440}, 30, "level=50", 168'750'000},
                          Case{{3840, 2160}, 30, "level=51", 300'000'000},
                          Case{{3840, 2160}, 60, "level=52", 300'000'000}}) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " at " << c.frameRate);
        const QString path = dir.filePath(QStringLiteral("%1x%2-%3.mp4").arg(c.size.width()).arg(c.size.height()).arg(c.frameRate));
        EXPECT_EQ(probedLevel(path, c.size, c.frameRate).toStdString(), c.level);
        const H264Level level = h264LevelFor(encodedSize(c.size), c.frameRate);
        EXPECT_EQ(level.maxBitRate, c.highestBitRate);
        EXPECT_LE(std::min(maximumBitRate(c.size), level.maxBitRate), c.highestBitRate);
    }
}

}  // namespace
}  // namespace kestrum::host
