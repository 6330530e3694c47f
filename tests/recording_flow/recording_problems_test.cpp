// Recordings kept with a problem, against a fake host: a target that goes
// while recording ends the recording by itself, and sound that was asked for
// and is not recorded is told. What the user is told is the main window's
// notice and what the command channel answers `kestrum stop`.
#include "recording_fixture.h"

#include "channel/contracts/commands_contract.h"
#include "channel/contracts/recording_status_contract.h"

using namespace kestrum;
using namespace kestrum::app;
using channel::MethodResponse;
using channel::Value;
using channel::ValueMap;
using contracts::screen_capture::RecordingStatus;
using test::runTask;
using test::waitUntil;

namespace {

// Drives the app from both ends: `capture` plays the host and supplies the status the app reads,
// while `commands` sends what `kestrum record` and `kestrum stop` send. A test can therefore
// compare the window's state and notice with the command's answer for the same recording.
class RecordingProblemsFlow : public test::RecordingFixture {
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        start();
        // With no countdown, a start command goes straight to the recording, so the tests can
        // check its effects as soon as the call returns.
        state().countdownTime = 0;
        state().recordingMode = "fullscreen";
        // The starting point is a recording that runs with nothing lost and no sound missing.
        // Tests that need another status replace this reply.
        capture.reply("recordingStatus", RecordingStatus{true}.toMap());
    }
    // Runs the command to its end before returning. A refusal comes back as a response with an
    // error in it, so callers check `isSuccess()` or `isError()`.
    MethodResponse call(const char* method, Value arguments = {})
    {
        return runTask(commands.invoke(QString::fromLatin1(method), std::move(arguments)));
    }
    MethodResponse record() { return call("startRecording", ValueMap{{"mode", "fullscreen"}}); }
    // Points into the notice bar's own current notice, or is null when none is shown. Call it
    // again after each step instead of keeping the pointer, as the next notice takes its place.
    const Notice* notice() const { return app->noticeBar()->current() ? &*app->noticeBar()->current() : nullptr; }

    channel::MethodChannel commands{contracts::commands::kChannel};
    const MediaDevice mic{"USB Mic", "alsa_input.usb-mic.mono"};
};

}  // namespace

TEST_F(RecordingProblemsFlow, TheDevicesAreListedAgainWhenASoundToggleGoesOnAndBeforeEachRecording)
{
    // Counts are compared with this starting value, since starting the app may already have listed
    // the devices.
    const int atStart = devices.initializations;
    runTask(dashboard()._handleRecordMicAudioChanged(true));
    EXPECT_EQ(devices.initializations, atStart + 1);
    runTask(dashboard()._handleRecordSystemAudioChanged(false));
    // Switching a toggle off needs no device, so the count stays at one more than the start.
    EXPECT_EQ(devices.initializations, atStart + 1);
    runTask(dashboard()._handleRecordSystemAudioChanged(true));
    EXPECT_EQ(devices.initializations, atStart + 2);

    // Plugged in after the toggle: the recording still finds it.
    devices.inputList = {mic};
    ASSERT_TRUE(record().isSuccess());
    EXPECT_EQ(devices.initializations, atStart + 3);
    // The microphone joined the list only after the toggle's listing, so its id can reach the
    // host's request only through the listing made for this recording.
    EXPECT_EQ(lastRequest().value("microphoneDevice"), Value(mic.id));
    EXPECT_TRUE(call("stopRecording").isSuccess());
}

TEST_F(RecordingProblemsFlow, SoundThatIsNotRecordedIsTold)
{
    // `micListed` is what the app's own device list holds, the two `hostMisses` flags are what the
    // host reports. Either source alone is enough for the microphone text: the second case has no
    // listed device and a host that reports nothing, the third a listed device that the host
    // misses.
    struct Case {
        bool systemAudio, microphone, micListed, hostMissesSystem, hostMissesMic;
        QString told;  // empty: nothing to tell
    };
    const QString noMic = "No microphone was found: the recording has no microphone sound.";
    const QString noSystem = "The system sound could not be recorded: the recording has none.";
    const Case cases[] = {
        {true, true, true, false, false, {}},
        {false, true, false, false, false, noMic},
        {false, true, true, false, true, noMic},
        {true, false, false, true, false, noSystem},
        {true, true, false, true, false, noSystem + " " + noMic},
        // Sound the toggles did not ask for is not missed.
        {false, false, false, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.systemAudio << c.microphone << c.micListed << c.hostMissesSystem
                                        << c.hostMissesMic);
        state().recordSystemAudio = c.systemAudio;
        state().recordMicAudio = c.microphone;
        devices.inputList = c.micListed ? QList<MediaDevice>{mic} : QList<MediaDevice>{};
        // Has to be in place before the start, because the start notice already names the missing
        // sound.
        RecordingStatus status{true};
        status.missingSystemSound = c.hostMissesSystem;
        status.missingMicrophone = c.hostMissesMic;
        capture.reply("recordingStatus", status.toMap());
        // Removes the previous case's stop notice, so that the check after the start can't pass on
        // an old one.
        notices().removeAll();

        ASSERT_TRUE(record().isSuccess());
        ASSERT_TRUE(notice());
        EXPECT_EQ(notice()->kind, c.told.isEmpty() ? NoticeKind::success : NoticeKind::warning);
        // The start notice puts the problem after its own text, the stop notice further down puts
        // it before. With both sounds missing, the system sound's sentence comes first and a space
        // joins the two.
        EXPECT_EQ(notice()->text, c.told.isEmpty() ? QString("Recording started") : "Recording started\n" + c.told);

        const MethodResponse stopped = call("stopRecording");
        // Missing sound doesn't make the stop fail: the answer is a success that carries the
        // file's path and, beside it, the problem. An absent problem counts as an empty text here.
        ASSERT_TRUE(stopped.isSuccess()) << stopped.describe().toStdString();
        const contracts::commands::StopAnswer answer = contracts::commands::StopAnswer::fromAnswer(stopped.value());
        ASSERT_TRUE(answer.path);
        EXPECT_TRUE(QFile::exists(*answer.path));
        EXPECT_EQ(answer.problem.value_or(QString()), c.told);
        ASSERT_TRUE(notice());
        EXPECT_EQ(notice()->kind, c.told.isEmpty() ? NoticeKind::success : NoticeKind::warning);
        EXPECT_TRUE(notice()->text.startsWith(c.told + (c.told.isEmpty() ? "" : "\n") + "Recording stopped"))
            << notice()->text.toStdString();
    }
}

TEST_F(RecordingProblemsFlow, ATargetThatGoesEndsTheRecordingByItself)
{
    struct Case {
        RecordingStatus::Lost lost;
        QString told;
    };
    const Case cases[] = {
        {RecordingStatus::Lost::windowClosed, "The recorded window was closed: the recording ended there."},
        {RecordingStatus::Lost::displayGone, "The recorded display went away: the recording ended there."},
        {RecordingStatus::Lost::streamEnded, "The desktop ended the screen cast: the recording ended there."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told.toStdString());
        // Puts the running status back first, otherwise the loss reported in the previous case
        // would end this recording too.
        capture.reply("recordingStatus", RecordingStatus{true}.toMap());
        // Starts the call count afresh, so that exactly one `stopRecording` can be expected in
        // each case.
        capture.clear();
        ASSERT_TRUE(record().isSuccess());
        ASSERT_TRUE(state().isRecording);
        // Only the status reply changes from here on. No command is sent and no button pressed, so
        // the window has to learn of the loss by asking the host for its status.
        RecordingStatus lost;
        lost.lost = c.lost;
        capture.reply("recordingStatus", lost.toMap());

        // Stopped without anyone asking: the file is finished and shown.
        ASSERT_TRUE(waitUntil([&] { return !state().isRecording; }));
        // The window itself sends the host one ordinary stop, which is how the file gets finished.
        EXPECT_EQ(capture.count("stopRecording"), 1);
        ASSERT_TRUE(state().recordedVideoPath);
        ASSERT_TRUE(notice());
        EXPECT_EQ(notice()->kind, NoticeKind::warning);
        EXPECT_TRUE(notice()->text.startsWith(c.told + "\nRecording stopped")) << notice()->text.toStdString();

        // The next stop command gets that file and why it ended, once.
        const MethodResponse stopped = call("stopRecording");
        // Unlike a file cut short by a full disk, which answers with an error, a lost target gives
        // a success with the reason as its problem.
        ASSERT_TRUE(stopped.isSuccess()) << stopped.describe().toStdString();
        const contracts::commands::StopAnswer answer = contracts::commands::StopAnswer::fromAnswer(stopped.value());
        EXPECT_EQ(answer.path, state().recordedVideoPath);
        EXPECT_EQ(answer.problem, c.told);
        // Still one: the answer came from the outcome the app had kept, not from a second request
        // to the host.
        EXPECT_EQ(capture.count("stopRecording"), 1);
        // The kept outcome is handed out once. With it gone and nothing recording, a further stop
        // is an error, and nothing is left over for the next case.
        EXPECT_TRUE(call("stopRecording").isError());
    }
}
