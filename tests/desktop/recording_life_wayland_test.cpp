// The session ending (SIGTERM at logout) during a recording on the Wayland
// rig: the kestrum binary stops it like the stop button and exits.

#include "recording/media_probe.h"
#include "support/qt_wait.h"
#include "support/rig/kestrum_session.h"
#include "support/wayland/wayland_rig.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace kestrum::test;
using namespace kestrum::test::wayland;

namespace {

constexpr int kTimeoutMs = 60000;

// Not a plain yes or no: true asks for at least as many overlays as there are outputs, false for
// none at all. With two outputs and one overlay both calls return false, so a wait for either
// state sits out the change between them.
bool overlaysShown(bool shown)
{
    const std::vector<SwayView> views = swayViews();
    const auto overlays = std::count_if(views.begin(), views.end(),
                                        [](const SwayView& v) { return v.appId == "kestrum" && v.fullScreen; });
    return shown ? overlays >= qsizetype(rigOutputs().size()) : overlays == 0;
}

// Hidden files are listed too, so a leftover under a dotted name still counts.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// A file that can't be opened reads as empty, which lets a poll begin before the file exists.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(RecordingLifeOnWayland, SigtermDuringARecordingSavesItAndExits)
{
    KestrumSession session;
    session.setPreference("countdown_time", 0);
    session.setPreference("record_system_audio", false);
    session.setPreference("record_mic_audio", false);
    session.setPreference("auto_save_recording", true);
    const QString saved = session.home() + "/Saved";
    QDir().mkpath(saved);
    session.setPreference("recording_save_path", saved);
    KestrumProcess& instance = session.start({"--no-window"});
    // The socket shows that the instance can be reached; a record command started earlier might
    // find nobody to talk to.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(session.socketFile()); }, kTimeoutMs));

    KestrumProcess& record = session.start({"record", "display"});
    ASSERT_TRUE(waitUntil([] { return overlaysShown(true); }, kTimeoutMs));
    // An overlay that has just appeared may not hear the first click: clicks
    // go on until the command answers.
    VirtualPointer pointer;
    const RigOutput output = rigOutputs().front();
    bool finished = false;
    for (int attempt = 0; attempt < 6 && !finished; ++attempt) {
        pointer.moveTo(output.logical.center());
        // The second, slightly different position makes sure that the pointer really moves over
        // the overlay before the press.
        pointer.moveTo(output.logical.center() + QPointF(0.5, 0.5));
        pointer.press();
        pointer.release();
        // Up to six tries of ten seconds each, ending as soon as the command has exited.
        finished = record.waitFinished(10000);
    }
    ASSERT_TRUE(finished);
    ASSERT_EQ(record.exitCode(), 0) << record.standardError().toStdString();
    ASSERT_TRUE(waitUntil([] { return overlaysShown(false); }, kTimeoutMs));
    // The path is logged by the instance, which does the recording, and not by the command that
    // asked for it.
    ASSERT_TRUE(instance.waitForLine("Started recording to: ", kTimeoutMs));
    const QString written = instance.captured("Started recording to: (.*)$");
    // A fragmented MP4 has a moof box at the head of each fragment. Two of them on disk mean that
    // the signal arrives in the middle of a recording with something to save.
    ASSERT_TRUE(waitUntil([&] { return contentsOf(written).count("moof") >= 2; }, kTimeoutMs));

    ::kill(pid_t(instance.processId()), SIGTERM);
    ASSERT_TRUE(instance.waitFinished(kTimeoutMs));
    EXPECT_EQ(instance.exitCode(), 0);
    const QStringList files = filesBelow(saved);
    // Exactly one file: neither a lost recording nor a partial one beside it.
    ASSERT_EQ(files.size(), 1);
    const MediaInfo info = probe(files.front());
    ASSERT_TRUE(info.opened) << files.front().toStdString();
    EXPECT_EQ(info.videoCodec, "h264");
    EXPECT_GT(info.duration, 0.5);
    // Nothing may stay behind in the temporary folder once the recording is saved.
    EXPECT_TRUE(filesBelow(session.recordingTempFolder()).isEmpty());
}
