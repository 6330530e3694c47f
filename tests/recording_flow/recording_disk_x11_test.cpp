// Recordings on a disk that fills up, on the X rig: the real kestrum binary
// with a tiny tmpfs as its temporary folder or as its recordings folder,
// driven with `kestrum record` and `kestrum stop`; what the user is told is
// read from its notices and the commands' output, the files with ffprobe.

#include "support/qt_wait.h"
#include "support/rig/kestrum_session.h"
#include "support/rig/main_window.h"
#include "support/rig/overlay_probe.h"
#include "support/rig/rig_screens.h"
#include "support/rig/x11_rig.h"
#include "support/small_disk.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

using namespace kestrum;
namespace rig = kestrum::test::rig;
using test::KestrumProcess;
using test::KestrumSession;
using test::LogLine;
using test::SmallDisk;

namespace {

// A recording of the Top monitor (1280x1024 at 30 frames a second) may grow
// by the encoder's ceiling of 62.5 Mb/s: a minute of that, and some room.
constexpr qint64 kRoomForAMinute = 520LL * 1000 * 1000;

// Noise that changes every frame over the whole monitor, so that the file
// grows fast.
class NoisyWindow : public QWidget {
public:
    explicit NoisyWindow(QRect geometry)
    {
        setWindowTitle(QStringLiteral("Kestrum Disk Test Noise"));
        setGeometry(geometry);
        timer_.setInterval(30);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            ++frame_;
            update();
        });
        timer_.start();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const int cell = 16;
        uint32_t seed = uint32_t(frame_) * 2654435761u;
        for (int y = 0; y < height(); y += cell) {
            for (int x = 0; x < width(); x += cell) {
                seed = seed * 1664525u + 1013904223u;
                p.fillRect(x, y, cell, cell, QColor::fromRgb(seed >> 8));
            }
        }
    }

private:
    QTimer timer_;
    int frame_ = 0;
};

// Seconds ffprobe reads from the file, and whether ffmpeg decodes all of it.
struct Playback {
    double seconds = 0;
    bool decodes = false;
};

Playback play(const QString& path)
{
    Playback playback;
    QByteArray out;
    rig::run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path}, &out);
    playback.seconds = out.trimmed().toDouble();
    // Every packet decodes: ffmpeg reports nothing from the decoder or the demuxer.
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
    const bool finished = ffmpeg.waitForFinished(rig::kTimeoutMs);
    const QString errors = QString::fromLocal8Bit(ffmpeg.readAllStandardError());
    playback.decodes = finished && ffmpeg.exitCode() == 0 && !errors.contains("decod", Qt::CaseInsensitive)
                    && !errors.contains("Invalid data") && !errors.contains("[h264");
    if (!playback.decodes)
        ADD_FAILURE() << "ffmpeg on " << path.toStdString() << ": " << errors.toStdString();
    return playback;
}

QString text(const QByteArray& bytes) { return QString::fromLocal8Bit(bytes); }

class RecordingDiskOnRig : public ::testing::Test {
protected:
    // An instance with its main window on the primary monitor (which is not
    // recorded), recording without countdown and sound; preferences first.
    KestrumProcess& startInstance(KestrumSession& session)
    {
        session.setPreference("countdown_time", 0);
        session.setPreference("record_system_audio", false);
        session.setPreference("record_mic_audio", false);
        KestrumProcess& instance = session.start();
        rig::MainWindow window;
        EXPECT_TRUE(window.waitShown());
        EXPECT_TRUE(window.moveTo(rig::screen("Prim").nativeGeometry.topLeft() + QPoint(80, 60)));
        return instance;
    }

    // `kestrum record display` with the Top monitor picked; the finished command.
    static KestrumProcess& record(KestrumSession& session)
    {
        KestrumProcess& command = session.start({"record", "display"});
        EXPECT_TRUE(test::waitForAppOverlays(3));
        rig::click(rig::screen("Top").nativeGeometry.topLeft() + QPoint(640, 700));
        EXPECT_TRUE(command.waitFinished());
        return command;
    }

    static KestrumProcess& stop(KestrumSession& session)
    {
        KestrumProcess& command = session.start({"stop"});
        EXPECT_TRUE(command.waitFinished(60000));
        return command;
    }

    static QString privateFolderIn(const QString& base)
    {
        return QDir(base).filePath(QStringLiteral("kestrum-%1").arg(::geteuid()));
    }

    // The recordings in a folder, and in the folders of running Kestrums in it.
    static QFileInfoList recordingsIn(const QString& folder)
    {
        QFileInfoList found;
        QDirIterator files(folder, {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            found << files.fileInfo();
        }
        return found;
    }
};

}  // namespace

TEST_F(RecordingDiskOnRig, AFullTemporaryDiskStopsTheRecordingAndKeepsWhatWasWritten)
{
    SmallDisk temporary(kRoomForAMinute);
    KESTRUM_REQUIRE_SMALL_DISK(temporary);
    NoisyWindow noise(rig::screen("Top").nativeGeometry);
    KestrumSession session;
    session.setVariable("TMPDIR", temporary.path());
    KestrumProcess& instance = startInstance(session);

    KestrumProcess& started = record(session);
    ASSERT_EQ(started.exitCode(), 0) << started.standardError().toStdString();
    // A few fragments on disk, then the disk is full.
    const QString folder = privateFolderIn(temporary.path());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QFileInfoList files = recordingsIn(folder);
            return files.size() == 1 && files.first().size() > 512 * 1024;
        },
        rig::kTimeoutMs));
    const QString path = recordingsIn(folder).first().absoluteFilePath();
    instance.forgetLog();
    temporary.fill(0);

    // The recording stops by itself, and the window says so in orange.
    const std::optional<LogLine> notice = instance.waitForLine("NoticeBar: warning notice: Recording stopped", rig::kTimeoutMs);
    ASSERT_TRUE(notice);
    const QRegularExpression noticeText(
        "Recording stopped: its file could not be written \\(No space left on device\\)\\. ([0-9.]+) s are kept\\.$");
    const QRegularExpressionMatch told = noticeText.match(notice->text);
    ASSERT_TRUE(told.hasMatch()) << notice->text.toStdString();
    // The notice's second line.
    EXPECT_TRUE(instance.waitForLine("The recording is in " + path, rig::kTimeoutMs));
    const double keptSeconds = told.captured(1).toDouble();
    EXPECT_TRUE(instance.logged("Recording stopped: the file cannot be written: No space left on device"));
    EXPECT_FALSE(instance.logged("NoticeBar: failure notice: "));
    // The player shows what was kept.
    EXPECT_TRUE(instance.waitForLine("CapturedVideoDisplay: Loaded " + path, rig::kTimeoutMs));

    // The file plays, up to its last whole fragment: as long as the window said.
    const Playback kept = play(path);
    EXPECT_TRUE(kept.decodes);
    EXPECT_GT(kept.seconds, 0.0);
    EXPECT_NEAR(kept.seconds, keptSeconds, 0.1);

    // `kestrum stop` hears the same, with the file on its output; a second
    // finds nothing recording.
    KestrumProcess& stopped = stop(session);
    EXPECT_EQ(stopped.exitCode(), 1);
    EXPECT_EQ(text(stopped.standardOutput()).trimmed(), path);
    EXPECT_EQ(text(stopped.standardError()),
              QStringLiteral("kestrum: stopping the recording failed: the recording stopped because its file could not "
                             "be written (No space left on device); %1 s of it are kept; it is in %2\n")
                  .arg(told.captured(1), path));
    KestrumProcess& again = stop(session);
    EXPECT_EQ(again.exitCode(), 1);
    EXPECT_TRUE(again.standardOutput().isEmpty());
    EXPECT_TRUE(QFileInfo(path).isFile());
}

TEST_F(RecordingDiskOnRig, ATemporaryDiskWithoutRoomForAMinuteRefusesTheStart)
{
    SmallDisk temporary(64LL * 1000 * 1000);
    KESTRUM_REQUIRE_SMALL_DISK(temporary);
    KestrumSession session;
    session.setVariable("TMPDIR", temporary.path());
    KestrumProcess& instance = startInstance(session);

    KestrumProcess& refused = record(session);
    EXPECT_EQ(refused.exitCode(), 1);
    // The folder of this Kestrum inside the private one.
    const QString why = "Not enough free space for a recording in " + privateFolderIn(temporary.path()) + "/session-";
    EXPECT_TRUE(text(refused.standardError()).startsWith("kestrum: recording failed: Failed to start recording: " + why))
        << refused.standardError().toStdString();
    EXPECT_TRUE(text(refused.standardError()).contains(" MB free, a minute of recording may take "));
    const std::optional<LogLine> notice = instance.waitForLine("NoticeBar: failure notice: Recording failed: ", rig::kTimeoutMs);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->text.contains(why)) << notice->text.toStdString();
    EXPECT_TRUE(recordingsIn(privateFolderIn(temporary.path())).isEmpty());
    EXPECT_EQ(stop(session).exitCode(), 1);
}

// The recordings folder at the stop. With a little room left it takes the
// start of the copy, which then fails: the temporary file is what the user
// gets. Without any room, or read-only, it is seen as unusable before the
// copy, and the default folder takes the recording in.
struct SaveFolderCase {
    const char* name;
    enum Disk { littleRoom, noRoom, readOnly } disk;
    const char* reason;
    bool keptInTemporaryFolder;
};

class RecordingSaveFolderOnRig : public RecordingDiskOnRig, public ::testing::WithParamInterface<SaveFolderCase> {};

TEST_P(RecordingSaveFolderOnRig, TheRecordingIsKeptAndTheUserHearsWhereItIs)
{
    SmallDisk saveFolder(1024 * 1024);
    KESTRUM_REQUIRE_SMALL_DISK(saveFolder);
    NoisyWindow noise(rig::screen("Top").nativeGeometry);
    const QDateTime begun = QDateTime::currentDateTime().addSecs(-1);
    KestrumSession session;
    session.setPreference("auto_save_recording", true);
    session.setPreference("recording_save_path", saveFolder.path());
    KestrumProcess& instance = startInstance(session);

    KestrumProcess& started = record(session);
    ASSERT_EQ(started.exitCode(), 0) << started.standardError().toStdString();
    // Bigger than the room left below, by some fragments of noise.
    const QString temporary = session.recordingTempFolder();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const QFileInfo& file : recordingsIn(temporary))
                if (file.lastModified() >= begun && file.size() > 512 * 1024)
                    return true;
            return false;
        },
        rig::kTimeoutMs));
    switch (GetParam().disk) {
    case SaveFolderCase::littleRoom:
        saveFolder.fill(64 * 1024);
        break;
    case SaveFolderCase::noRoom:
        saveFolder.fill(0);
        break;
    case SaveFolderCase::readOnly: {
        const QByteArray target = QFile::encodeName(saveFolder.path());
        ASSERT_EQ(::mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
        break;
    }
    }
    instance.forgetLog();

    KestrumProcess& stopped = stop(session);
    EXPECT_EQ(stopped.exitCode(), 1);
    const QString path = text(stopped.standardOutput()).trimmed();
    ASSERT_FALSE(path.isEmpty()) << stopped.standardError().toStdString();
    ASSERT_TRUE(QFileInfo(path).isFile());
    EXPECT_FALSE(path.startsWith(saveFolder.path() + "/"));
    const QString reason = GetParam().reason;
    const QString stderrText = text(stopped.standardError());
    EXPECT_TRUE(stderrText.startsWith("kestrum: stopping the recording failed: the recording could not be saved to " +
                                      saveFolder.path() + " ("))
        << stderrText.toStdString();
    EXPECT_TRUE(stderrText.contains(reason)) << stderrText.toStdString();
    EXPECT_TRUE(stderrText.endsWith("; it is in " + path + "\n")) << stderrText.toStdString();
    if (GetParam().keptInTemporaryFolder)
        EXPECT_TRUE(QFileInfo(path).absolutePath().startsWith(temporary + "/session-")) << path.toStdString();
    else
        // The default folder took it in.
        EXPECT_TRUE(path.startsWith(session.home() + "/")) << path.toStdString();

    // Shown in the player, with an orange notice that says why and where.
    const std::optional<LogLine> notice = instance.waitForLine("NoticeBar: warning notice: ", rig::kTimeoutMs);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->text.contains("The recording could not be saved to " + saveFolder.path() + " ("))
        << notice->text.toStdString();
    EXPECT_TRUE(notice->text.contains(reason)) << notice->text.toStdString();
    EXPECT_TRUE(instance.waitForLine("The recording is in " + path, rig::kTimeoutMs));
    EXPECT_TRUE(instance.waitForLine("CapturedVideoDisplay: Loaded " + path, rig::kTimeoutMs));
    const Playback kept = play(path);
    EXPECT_TRUE(kept.decodes);
    EXPECT_GT(kept.seconds, 0.0);
    EXPECT_TRUE(recordingsIn(saveFolder.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingSaveFolderOnRig,
                         ::testing::Values(SaveFolderCase{"LittleRoom", SaveFolderCase::littleRoom,
                                                          "No space left on device", true},
                                           SaveFolderCase{"NoRoom", SaveFolderCase::noRoom, "its disk is full", false},
                                           SaveFolderCase{"ReadOnly", SaveFolderCase::readOnly,
                                                          "the folder is not writable", false}),
                         [](const auto& info) { return std::string(info.param.name); });
