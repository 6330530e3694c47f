// The recording's file on a disk that fills up: the room asked for before a
// start, and a fragmented file cut back to its last whole fragment when a
// write fails. Real files on a tiny tmpfs (mounting needs root).
#include "host/capture/recording/fragmented_mp4_writer.h"
#include "host/capture/recording/mp4_file.h"
#include "host/capture/recording/recording_room.h"
#include "host/capture/recording/encoder_calibration.h"
#include "host/capture/recording/video_encoder.h"
#include "recording/media_probe.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrum::host {
namespace {

using test::SmallDisk;

// Whether the file is a run of whole top-level boxes, the last ending where
// the file does (a box cut short claims more bytes than are left).
bool endsWithAWholeBox(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 length = file.size();
    qint64 at = 0;
    while (at + 8 <= length) {
        file.seek(at);
        const QByteArray header = file.read(16);
        quint64 size = (quint64(uchar(header[0])) << 24) | (quint64(uchar(header[1])) << 16) |
                       (quint64(uchar(header[2])) << 8) | quint64(uchar(header[3]));
        if (size == 1 && header.size() == 16) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | uchar(header[i]);
        }
        if (size < 8)
            return false;
        at += qint64(size);
    }
    return at == length;
}

TEST(RecordingRoom, AMinuteAtTheCeilingIsWhatAStartNeeds)
{
    EXPECT_EQ(bytesForRecording(62'500'000), 468'750'000);
    EXPECT_EQ(bytesForRecording(8, std::chrono::seconds(1)), 1);
    EXPECT_EQ(bytesForRecording(9, std::chrono::seconds(1)), 2);  // rounded up
    EXPECT_EQ(bytesForRecording(-5), 0);

    SmallDisk disk(8 * 1000 * 1000);
    KESTRUM_REQUIRE_SMALL_DISK(disk);
    // A folder not made yet counts with the disk it will be on.
    const QString folder = disk.filePath("kestrum-0/not-yet");
    ASSERT_TRUE(freeBytesIn(folder).ok());
    EXPECT_EQ(freeBytesIn(folder).value(), disk.freeBytes());

    const struct {
        const char* name;
        qint64 leftFree;  // -1: the empty disk
        int64_t bitsPerSecond;
        bool room;
    } cases[] = {
        {"a minute fits", -1, 1'000'000, true},  // 7.5 MB of 8
        {"a minute does not fit", -1, 2'000'000, false},  // 15 MB
        {"filled up since", 1'000'000, 1'000'000, false},
        {"nothing is written at all", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        disk.release();
        if (c.leftFree >= 0)
            disk.fill(c.leftFree);
        const auto checked = checkRoomForRecording(folder, c.bitsPerSecond);
        EXPECT_EQ(checked.ok(), c.room) << checked.error().message.toStdString();
        if (!c.room) {
            const QString free = QString::number(double(disk.freeBytes()) / 1e6, 'f', 0);
            const QString wanted = QString::number(double(bytesForRecording(c.bitsPerSecond)) / 1e6, 'f', 0);
            EXPECT_EQ(checked.error().message, QStringLiteral("Not enough free space for a recording in %1: %2 MB "
                                                              "free, a minute of recording may take %3 MB")
                                                   .arg(folder, free, wanted));
        }
    }
}

// Noise frames into a fragmented file on a disk with room for a few seconds
// of them, until a write fails.
TEST(FullDisk, AFailedWriteLeavesThePlayableFileUpToItsLastFragment)
{
    SmallDisk disk(3 * 1024 * 1024);
    KESTRUM_REQUIRE_SMALL_DISK(disk);
    const QString path = disk.filePath("recording.mp4");
    const QSize size(320, 240);
    auto encoder = openVideoEncoder(size, 30, VideoEncoderSettings{});
    ASSERT_TRUE(encoder.ok());
    auto created = FragmentedMp4Writer::create(path, encoder.value()->context(), nullptr);
    ASSERT_TRUE(created.ok());
    std::unique_ptr<FragmentedMp4Writer> writer = std::move(created).value();
    FrameConverter converter(size);
    const auto sink = [&](AVPacket* packet) { writer->write(FragmentedMp4Writer::Video, packet); };
    const int64_t frameTicks = VideoEncoder::kTimeBase.den / 30;
    QRandomGenerator noise(7);
    int64_t n = 0;
    // Far more than fits: about 2 MB a second of noise at this size.
    for (; n < 30 * 60 && !writer->failed(); ++n) {
        QImage image(size, QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y)
            noise.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), size.width());
        AvFramePtr frame = converter.convert(image);
        frame->pts = n * frameTicks;
        encoder.value()->encode(frame.get(), sink);
    }
    ASSERT_TRUE(writer->failed()) << "the disk never filled";
    EXPECT_EQ(writer->failure(), QStringLiteral("No space left on device"));
    // Later packets are refused without touching the file.
    const qint64 sizeAtFailure = QFileInfo(path).size();
    encoder.value()->encode(nullptr, sink);
    EXPECT_EQ(QFileInfo(path).size(), sizeAtFailure);

    const auto finished = writer->finish(n * frameTicks);
    ASSERT_FALSE(finished.ok());
    EXPECT_EQ(finished.error().message, QStringLiteral("No space left on device"));
    writer.reset();

    // Whole fragments only: the file ends with a fragment's media data, and
    // every frame in it decodes.
    const QStringList boxes = test::topLevelBoxes(path);
    ASSERT_GE(boxes.size(), 4) << boxes.join(' ').toStdString();
    EXPECT_EQ(boxes.mid(0, 2), QStringList({"ftyp", "moov"}));
    EXPECT_EQ(boxes.last(), "mdat") << boxes.join(' ').toStdString();
    EXPECT_TRUE(endsWithAWholeBox(path));
    const auto seconds = playableSeconds(path);
    ASSERT_TRUE(seconds.ok()) << seconds.error().message.toStdString();
    EXPECT_GT(seconds.value(), 0.2);
    EXPECT_LT(seconds.value(), double(n) / 30);
    const int frames = test::forEachFrame(path, [](double, const QImage&) {});
    EXPECT_NEAR(double(frames) / 30, seconds.value(), 1.5 / 30);

    // No room for the plain copy: the fragmented file stays as it was. Where
    // there is room the plain copy replaces it, and lasts as long.
    const qint64 kept = QFileInfo(path).size();
    EXPECT_FALSE(rewriteAsFastStart(path).ok());
    EXPECT_EQ(QFileInfo(path).size(), kept);
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"recording.mp4"});
    QTemporaryDir roomy;
    const QString moved = roomy.filePath("recording.mp4");
    ASSERT_TRUE(QFile::copy(path, moved));
    ASSERT_TRUE(rewriteAsFastStart(moved).ok());
    EXPECT_EQ(test::topLevelBoxes(moved).mid(0, 2), QStringList({"ftyp", "moov"}));
    EXPECT_FALSE(test::topLevelBoxes(moved).contains("moof"));
    EXPECT_NEAR(playableSeconds(moved).value(), seconds.value(), 1.0 / 30);
}

}  // namespace
}  // namespace kestrum::host
