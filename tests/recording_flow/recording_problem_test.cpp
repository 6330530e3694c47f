// Recordings the host keeps with a problem (its file cut short by a full
// disk, or stopped by itself for that reason) and starts it refuses for want
// of room: what the main window shows, and what the command channel (what
// `kestrum record` and `kestrum stop` send) answers.
#include "recording_fixture.h"

#include "channel/contracts/commands_contract.h"
#include "channel/contracts/recording_status_contract.h"
#include "channel/contracts/screen_capture_contract.h"
#include "support/small_disk.h"

#include <QDir>
#include <QFileInfo>

using namespace kestrum;
using channel::MethodResponse;
using channel::Value;
using channel::ValueMap;
using test::runTask;
using test::waitUntil;
namespace contract = contracts::screen_capture;

namespace {

class RecordingProblems : public test::RecordingFixture {
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        start();
        state().countdownTime = 0;
        state().recordingMode = "fullscreen";
    }
    MethodResponse call(const char* method, Value arguments = {})
    {
        return runTask(commands.invoke(QString::fromLatin1(method), std::move(arguments)));
    }
    QString startRecording()
    {
        const MethodResponse started = call("startRecording", ValueMap{{"mode", "fullscreen"}});
        EXPECT_TRUE(started.isSuccess()) << started.describe().toStdString();
        return captureService->currentOutputPath().value_or(QString());
    }
    // The host's answer to a stop whose file it could not write whole.
    void hostCutsTheFileShort(const QString& path, double keptSeconds)
    {
        capture.handle("stopRecording", [path, keptSeconds](const channel::MethodCall&, channel::MethodResult result) {
            result.error(contract::error::writeFailed, "No space left on device",
                         contract::WriteProblem{"No space left on device", keptSeconds, path}.toMap());
        });
    }
    const app::Notice* notice() const { return app->noticeBar()->current() ? &*app->noticeBar()->current() : nullptr; }

    channel::MethodChannel commands{contracts::commands::kChannel};
};

}  // namespace

TEST_F(RecordingProblems, AFileCutShortIsShownAndTheStopFailsWithWhereItIs)
{
    const QString path = startRecording();
    hostCutsTheFileShort(path, 12.34);

    const MethodResponse stopped = call("stopRecording");
    ASSERT_TRUE(stopped.isError());
    EXPECT_EQ(stopped.error().code, "STOP_FAILED");
    EXPECT_EQ(stopped.error().message, "the recording stopped because its file could not be written (No space left on "
                                       "device); 12.3 s of it are kept; it is in " + path);
    EXPECT_EQ(contracts::commands::StopAnswer::fromAnswer(stopped.error().details).path, path);

    // The player shows it; the notice is orange and says how much is kept and where.
    EXPECT_FALSE(state().isRecording);
    EXPECT_EQ(state().recordedVideoPath, path);
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->kind, app::NoticeKind::warning);
    EXPECT_EQ(notice()->text, "Recording stopped: its file could not be written (No space left on device). 12.3 s are "
                              "kept.\nThe recording is in " + path);
}

TEST_F(RecordingProblems, TheHostStoppingByItselfEndsTheRecordingInTheWindowAndTheNextStopHearsWhy)
{
    const QString path = startRecording();
    hostCutsTheFileShort(path, 4.0);
    contract::RecordingStatus stoppedWriting;
    stoppedWriting.writeFailure = QStringLiteral("No space left on device");
    capture.reply("recordingStatus", stoppedWriting.toMap());

    // Nobody asks for the stop: the window finishes the recording itself.
    ASSERT_TRUE(waitUntil([&] { return !state().isRecording && state().recordedVideoPath == path; }));
    EXPECT_EQ(capture.count("stopRecording"), 1);
    ASSERT_TRUE(waitUntil([&] { return notice() && notice()->kind == app::NoticeKind::warning; }));
    EXPECT_TRUE(notice()->text.startsWith("Recording stopped: its file could not be written (No space left on device). "
                                          "4.0 s are kept."));

    // The next `kestrum stop` hears what happened, once; the host is not asked again.
    const MethodResponse stopped = call("stopRecording");
    ASSERT_TRUE(stopped.isError());
    EXPECT_EQ(stopped.error().code, "STOP_FAILED");
    EXPECT_TRUE(stopped.error().message.endsWith("4.0 s of it are kept; it is in " + path));
    EXPECT_EQ(contracts::commands::StopAnswer::fromAnswer(stopped.error().details).path, path);
    EXPECT_EQ(capture.count("stopRecording"), 1);
    const MethodResponse again = call("stopRecording");
    ASSERT_TRUE(again.isError());
    EXPECT_FALSE(contracts::commands::StopAnswer::fromAnswer(again.error().details).path);
}

TEST_F(RecordingProblems, AStopPressedWhileTheRecordingStopsByItselfEndsWithThatStop)
{
    const QString path = startRecording();
    // The host takes its time over the stop it is asked for.
    auto held = std::make_shared<std::optional<channel::MethodResult>>();
    capture.handle("stopRecording", [held](const channel::MethodCall&, channel::MethodResult result) {
        *held = std::move(result);
    });
    contract::RecordingStatus stoppedWriting;
    stoppedWriting.writeFailure = QStringLiteral("No space left on device");
    capture.reply("recordingStatus", stoppedWriting.toMap());
    ASSERT_TRUE(waitUntil([&] { return held->has_value(); }));

    // Stop, pressed while that stop is under way, asks the host nothing.
    auto pressed = dashboard()._handleStopRecording();
    (*held)->error(contract::error::writeFailed, "No space left on device",
                   contract::WriteProblem{"No space left on device", 4.0, path}.toMap());
    runTask(std::move(pressed));
    EXPECT_EQ(capture.count("stopRecording"), 1);
    EXPECT_EQ(state().recordedVideoPath, path);
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->kind, app::NoticeKind::warning) << notice()->text.toStdString();
    EXPECT_TRUE(notice()->text.startsWith("Recording stopped: its file could not be written"));
}

TEST_F(RecordingProblems, AStartRefusedForWantOfRoomSaysSo)
{
    const QString why = "Not enough free space for a recording in /tmp/kestrum-0: 12 MB free, a minute of recording "
                        "may take 469 MB";
    capture.fail("startRecording", "NO_ROOM", why);
    const MethodResponse refused = call("startRecording", ValueMap{{"mode", "fullscreen"}});
    ASSERT_TRUE(refused.isError());
    EXPECT_EQ(refused.error().code, "RECORDING_FAILED");
    EXPECT_EQ(refused.error().message, "Failed to start recording: " + why);
    EXPECT_FALSE(state().isRecording);
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->kind, app::NoticeKind::failure);
    EXPECT_EQ(notice()->text, "Recording failed: Failed to start recording: " + why);

    // Any other refusal keeps its general text, followed by the host's reason.
    capture.fail("startRecording", "RECORDING_ERROR", "Window not found");
    const MethodResponse other = call("startRecording", ValueMap{{"mode", "fullscreen"}});
    ASSERT_TRUE(other.isError());
    EXPECT_EQ(other.error().message, "Failed to start recording: Failed to start screen capture: Window not found");
}

// The Save button after the stop: a copy that fails leaves the recording
// shown where it was, and says why and where that is.
TEST_F(RecordingProblems, ASaveThatFailsSaysWhyAndWhereTheRecordingStillIs)
{
    test::SmallDisk full(64 * 1024);
    KESTRUM_REQUIRE_SMALL_DISK(full);
    full.fill(0);
    const struct {
        const char* name;
        QString target;
        const char* reason;
    } cases[] = {
        {"full disk", full.filePath("saved.mp4"), "No space left on device"},
        {"missing folder", full.filePath("gone/saved.mp4"), "No such file or directory"},
    };
    const QString path = startRecording();
    ASSERT_TRUE(call("stopRecording").isSuccess());
    ASSERT_EQ(state().recordedVideoPath, path);
    notices().removeAll();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        saveDialog->answer = c.target;
        runTask(dashboard()._handleSave());
        EXPECT_EQ(state().recordedVideoPath, path);
        ASSERT_TRUE(notice());
        EXPECT_EQ(notice()->kind, app::NoticeKind::warning);
        EXPECT_TRUE(notice()->text.startsWith("Failed to save video (")) << notice()->text.toStdString();
        EXPECT_TRUE(notice()->text.contains(c.reason)) << notice()->text.toStdString();
        EXPECT_TRUE(notice()->text.endsWith(")\nThe recording is in " + path)) << notice()->text.toStdString();
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_TRUE(QDir(full.path()).entryList({"*.mp4"}, QDir::Files | QDir::Hidden).isEmpty());
        notices().removeAll();
    }
}
