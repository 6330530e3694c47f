// Recordings asked for over the command channel (what `kestrum record` and
// `kestrum stop` send): the dashboard's own start and stop, and answers that
// tell a cancel from a failure.
#include "recording_fixture.h"

#include "channel/contracts/commands_contract.h"

using namespace kestrum;
using channel::MethodResponse;
using channel::Value;
using channel::ValueMap;
using test::runTask;

namespace {

// Sends commands over the channel and checks each outcome from three sides: the answer, the
// dashboard state, and the calls that reached the fake capture. Call counts add up over a whole
// test, so a later expectation includes the earlier commands of the same test.
class RecordingCommands : public test::RecordingFixture {
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        start();
        // These values go in after start() so that they hold when a command arrives. Without a
        // countdown the recording begins at once, and the tab and mode differ from what the first
        // test expects after its start, so a command that left them alone would be noticed.
        state().countdownTime = 0;
        state().activeTab = "capture";
        state().recordingMode = "fullscreen";
    }
    MethodResponse call(const char* method, Value arguments = {})
    {
        // Runs the invocation to its answer, so the state can be checked right after the call.
        return runTask(commands.invoke(QString::fromLatin1(method), std::move(arguments)));
    }
    static ValueMap mode(const char* name) { return {{"mode", name}}; }

    channel::MethodChannel commands{contracts::commands::kChannel};
};

}  // namespace

TEST_F(RecordingCommands, StartInTheAskedModeThenStopWithTheFile)
{
    const MethodResponse started = call("startRecording", mode("area"));
    ASSERT_TRUE(started.isSuccess()) << started.describe().toStdString();
    EXPECT_TRUE(state().isRecording);
    EXPECT_EQ(state().activeTab, "record");
    EXPECT_EQ(state().recordingMode, "area");
    // The asked mode is also stored as the preference, not only set in the state.
    EXPECT_EQ(QSettings().value(app::prefs::recordingMode).toString(), "area");
    EXPECT_EQ(capture.count("startInteractiveAreaSelection"), 1);
    // The mode called "area" in the command is "region" in the request to the capture side.
    EXPECT_EQ(lastRequest().value("type"), Value("region"));

    // A second start is refused before any pick and keeps the running one on show.
    const MethodResponse again = call("startRecording", mode("window"));
    ASSERT_TRUE(again.isError());
    EXPECT_EQ(again.error().code, "RECORDING_FAILED");
    EXPECT_EQ(again.error().message, "Recording already in progress");
    EXPECT_EQ(capture.count("startInteractiveWindowSelection"), 0);
    EXPECT_EQ(state().recordingMode, "area");

    const MethodResponse stopped = call("stopRecording");
    ASSERT_TRUE(stopped.isSuccess()) << stopped.describe().toStdString();
    const QString path = stopped.value().map().value("path").toString();
    EXPECT_EQ(state().recordedVideoPath, path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kRecordedBytes);

    // The first stop ended the recording, so a plain stop now fails, unlike finishBeforeQuit,
    // which succeeds when idle.
    const MethodResponse nothing = call("stopRecording");
    ASSERT_TRUE(nothing.isError());
    EXPECT_EQ(nothing.error().code, "STOP_FAILED");
}

TEST_F(RecordingCommands, ACancelledPickIsNoFailureAndBadModesAreRefused)
{
    // The pick itself fails here with NO_SELECTION, which must come back as CANCELLED and not as
    // RECORDING_FAILED, and the capture start must not be reached.
    capture.fail("startInteractiveDisplaySelection", "NO_SELECTION", "Selection cancelled");
    const MethodResponse cancelled = call("startRecording", mode("fullscreen"));
    ASSERT_TRUE(cancelled.isError());
    EXPECT_EQ(cancelled.error().code, "CANCELLED");
    EXPECT_FALSE(state().isRecording);
    EXPECT_EQ(capture.count("startRecording"), 0);
    EXPECT_FALSE(noticeText().has_value());  // the user's own choice: nothing to report

    // This time the pick goes through and the start after it fails. The answer wraps the capture's
    // reason in two prefixes, one for the recording and one for the window capture.
    capture.fail("startRecording", "START_FAILED", "Window not found");
    const MethodResponse failed = call("startRecording", mode("window"));
    ASSERT_TRUE(failed.isError());
    EXPECT_EQ(failed.error().code, "RECORDING_FAILED");
    EXPECT_EQ(failed.error().message, "Failed to start recording: Failed to start window capture: Window not found");
    EXPECT_FALSE(state().isRecording);

    // An unknown name, an empty name, a map without "mode", and a bare string: "area" is a valid
    // mode, but it has to come inside a map.
    for (const Value& arguments : {Value(mode("camera")), Value(mode("")), Value(ValueMap{}), Value("area")}) {
        const MethodResponse refused = call("startRecording", arguments);
        ASSERT_TRUE(refused.isError());
        EXPECT_EQ(refused.error().code, "INVALID_ARGUMENTS");
    }
    // The one window pick is from the failed start above; the refused calls added none.
    EXPECT_EQ(capture.count("startInteractiveWindowSelection"), 1);
}

// Before a quit: a running recording is stopped as the stop button does and
// its file answered; with nothing recording the answer comes at once, and a
// failed stop is an error with its reason.
TEST_F(RecordingCommands, FinishBeforeQuitStopsARunningRecordingOnly)
{
    const MethodResponse idle = call("finishBeforeQuit");
    ASSERT_TRUE(idle.isSuccess()) << idle.describe().toStdString();
    // Idle is a success whose path is null, so a caller has to check the path before using it.
    EXPECT_TRUE(idle.value().map().value("path").isNull());
    EXPECT_EQ(capture.count("stopRecording"), 0);

    ASSERT_TRUE(call("startRecording", mode("fullscreen")).isSuccess());
    const MethodResponse finished = call("finishBeforeQuit");
    ASSERT_TRUE(finished.isSuccess()) << finished.describe().toStdString();
    const QString path = finished.value().map().value("path").toString();
    EXPECT_FALSE(state().isRecording);
    EXPECT_EQ(state().recordedVideoPath, path);
    // Still one in total, since the idle call before did not reach the capture.
    EXPECT_EQ(capture.count("stopRecording"), 1);

    ASSERT_TRUE(call("startRecording", mode("fullscreen")).isSuccess());
    capture.fail("stopRecording", "STOP_ERROR", "writer failed");
    const MethodResponse failed = call("finishBeforeQuit");
    ASSERT_TRUE(failed.isError());
    EXPECT_EQ(failed.error().code, "STOP_FAILED");
    // Even when the stop fails, the state no longer says that a recording is running.
    EXPECT_FALSE(state().isRecording);
}
