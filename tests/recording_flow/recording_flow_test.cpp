/*
 * Drives the dashboard's recording handlers from mode choice to stopped file and checks what each
 * step leaves behind. A handler is run as a coroutine, and a fake capture host answers its picker,
 * start and stop calls and keeps a record of them. Results are then read from the shared dashboard
 * state, the notice bar, the log, the start request and the files on disk. That state and the
 * host's record outlive a single recording, so tests that loop over cases stop each recording and
 * reset what they count before going on. The tests near the end check the time, file name and
 * countdown helpers directly, without a fixture.
 */
#include "support/log_capture.h"
#include "recording_fixture.h"

#include "features/dashboard/toolbar/dashboard_toolbar.h"
#include "features/dashboard/toolbar/toolbar_contents.h"
#include "features/dashboard/widgets/captured_video_display.h"
#include "features/dashboard/widgets/content_area.h"
#include "core/widgets/icon_text_button.h"
#include "features/recording/services/recording_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QRegularExpression>

using namespace kestrum;
using namespace kestrum::app;
using channel::Value;
using channel::ValueMap;
using test::LogCapture;
using test::runTask;
using test::waitUntil;

namespace {

// Starts the application for each test with no countdown, so that a handler goes straight from the
// pick to the start. Tests about the countdown set their own value afterwards.
class RecordingFlow : public test::RecordingFixture {
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        start();
        // Set after start(), because starting takes the countdown from the stored preferences and
        // would replace a value set earlier.
        state().countdownTime = 0;
    }
    // Starts a recording of the full screen without a countdown.
    void startRecording()
    {
        state().recordingMode = "fullscreen";
        state().countdownTime = 0;
        // runTask() returns once the whole flow has ended, so pick, request and start are all
        // behind us here. A failed ASSERT on the next line leaves only this helper, not the test
        // that called it.
        runTask(dashboard()._handleRecordingAction());
        ASSERT_TRUE(state().isRecording);
    }
    QString recordingsFolder() { return runTask(FilePathService::instance().getRecordingSavePath()); }
};

}  // namespace

TEST_F(RecordingFlow, TheModePicksTheHostsPickerAndTheRequest)
{
    // In each row exactly one of windowId and displayId is set. The other must reach the host as
    // null, so that a window recording names no display and a display or area recording names no
    // window.
    struct Case {
        const char* mode;
        const char* picker;
        const char* type;
        Value windowId;
        Value displayId;
        double x, y, width, height;
    };
    const Case cases[] = {
        {"fullscreen", "startInteractiveDisplaySelection", "fullScreen", nullptr, int64_t(7), 2560, 0, 1280, 1024},
        {"window", "startInteractiveWindowSelection", "window", int64_t(4242), nullptr, 100, 120, 640, 480},
        {"area", "startInteractiveAreaSelection", "region", nullptr, int64_t(1), 10, 20, 300, 200},
        // A stored mode the tool bar does not offer records the full screen.
        {"freeform", "startInteractiveDisplaySelection", "fullScreen", nullptr, int64_t(7), 2560, 0, 1280, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        state().recordingMode = c.mode;
        // Calls and notices of the previous pass would otherwise be counted again: the two full
        // screen rows use the same picker, and each expects exactly one call to it.
        capture.clear();
        notices().removeAll();
        LogCapture log;

        runTask(dashboard()._handleRecordingAction());

        ASSERT_TRUE(state().isRecording);
        EXPECT_EQ(capture.count(c.picker), 1);
        const ValueMap request = lastRequest();
        EXPECT_EQ(request.value("type"), Value(c.type));
        EXPECT_EQ(request.value("windowId"), c.windowId);
        EXPECT_EQ(request.value("displayId"), c.displayId);
        EXPECT_EQ(request.value("x"), Value(c.x));
        EXPECT_EQ(request.value("y"), Value(c.y));
        EXPECT_EQ(request.value("width"), Value(c.width));
        EXPECT_EQ(request.value("height"), Value(c.height));
        EXPECT_EQ(request.value("includeAudio"), Value(false));
        // With both sound toggles off the microphone key is absent altogether, while includeAudio
        // is still sent as false.
        EXPECT_FALSE(request.contains("microphoneDevice"));
        EXPECT_EQ(log.countContaining("Selected for recording: "), 1);
        EXPECT_EQ(log.countContaining("Selection details - ID: "), 1);
        EXPECT_EQ(notices().current()->text, "Recording started");

        // The next pass needs an idle service, since a start during a running recording is refused
        // before any picker opens.
        runTask(dashboard()._handleStopRecording());
        EXPECT_FALSE(state().isRecording);
    }
}

TEST_F(RecordingFlow, ACancelledPickEndsQuietly)
{
    for (const char* picker : {"startInteractiveDisplaySelection", "startInteractiveWindowSelection",
                               "startInteractiveAreaSelection"}) {
        SCOPED_TRACE(picker);
        // A null reply is how the host says that the user picked nothing. All three pickers get it
        // up front, so the loop over the modes below needs no setup of its own.
        capture.reply(picker, nullptr);
    }
    for (const char* mode : {"fullscreen", "window", "area"}) {
        SCOPED_TRACE(mode);
        state().recordingMode = mode;
        notices().removeAll();
        runTask(dashboard()._handleRecordingAction());
        EXPECT_FALSE(state().isRecording);
        // A cancelled pick is not a failure: the user gets no notice at all, and the flow ends
        // before asking the host to start.
        EXPECT_FALSE(notices().current());
        EXPECT_EQ(capture.count("startRecording"), 0);
    }
}

TEST_F(RecordingFlow, CameraModeNeverStarts)
{
    devices.cameraList = {{"Cam", "cam0"}};
    // A camera is listed and selected, so neither refusal below comes from an empty device list.
    // What decides between them is the recordCamera toggle.
    state().selectedCamera = MediaDevice{"Cam", "cam0"};
    state().recordingMode = "camera";
    for (const bool toggle : {false, true}) {
        SCOPED_TRACE(toggle);
        state().recordCamera = toggle;
        notices().removeAll();
        LogCapture log;
        runTask(dashboard()._handleRecordingAction());
        EXPECT_FALSE(state().isRecording);
        EXPECT_EQ(noticeText(), "Could not prepare the recording");
        EXPECT_EQ(notices().current()->kind, NoticeKind::failure);
        // The refusal comes before any host call, so not even a picker opens.
        EXPECT_TRUE(capture.calls().empty());
        // Each pass logs exactly one of the two reasons: with the toggle off the camera counts as
        // missing, with it on the flow gets as far as the mode that is not implemented. The user
        // reads the same notice both times.
        EXPECT_EQ(log.contains("Failed to initialize recording: Camera device is required for camera recording"),
                  !toggle);
        EXPECT_EQ(log.contains("Camera-only recording not yet implemented"), toggle);
    }
}

TEST_F(RecordingFlow, MissingSizesOfThePickTakeStandIns)
{
    // Each missing dimension is filled in on its own, with a default that depends on the mode. An
    // area without a width but with height 250 is requested as 800 by 250, without both as 800 by
    // 600, and a window without both as 1920 by 1080.
    struct Case {
        const char* mode;
        const char* picker;
        ValueMap pick;
        double width, height;
    };
    const Case cases[] = {
        {"area", "startInteractiveAreaSelection", test::selection("area", 1, std::nullopt, 5, 6, std::nullopt, 250),
         800, 250},
        {"area", "startInteractiveAreaSelection",
         test::selection("area", 1, std::nullopt, 5, 6, std::nullopt, std::nullopt), 800, 600},
        {"window", "startInteractiveWindowSelection",
         test::selection("window", 1, 99, 5, 6, std::nullopt, std::nullopt), 1920, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pick.value("type").toString().toStdString());
        // Replaces the reply of the pass before, which matters for the two area rows because they
        // share a picker.
        capture.reply(c.picker, c.pick);
        state().recordingMode = c.mode;
        runTask(dashboard()._handleRecordingAction());
        ASSERT_TRUE(state().isRecording);
        EXPECT_EQ(lastRequest().value("width"), Value(c.width));
        EXPECT_EQ(lastRequest().value("height"), Value(c.height));
        runTask(dashboard()._handleStopRecording());
    }
}

TEST_F(RecordingFlow, TheSoundTogglesAskTheHostForSound)
{
    const MediaDevice speakers{"Speakers", "alsa_output.pci.analog-stereo"};
    const MediaDevice mic{"USB Mic", "alsa_input.usb-mic.mono"};
    // includeAudio follows the system sound toggle alone. A microphone without system sound
    // therefore gives includeAudio false together with a microphoneDevice, and a microphone toggle
    // with no device found gives the same request as no toggle.
    struct Case {
        bool systemAudio;
        bool microphone;
        bool micFound;
        Value includeAudio;
        std::optional<QString> microphoneDevice;
    };
    const Case cases[] = {
        {false, false, true, false, std::nullopt},
        {true, false, true, true, std::nullopt},
        {false, true, true, false, mic.id},
        {true, true, true, true, mic.id},
        // No microphone on this machine: nothing to mix in.
        {false, true, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.systemAudio << c.microphone << c.micFound);
        state().recordSystemAudio = c.systemAudio;
        state().recordMicAudio = c.microphone;
        // The lists as the machine has them when the recording starts.
        devices.outputList = {speakers};
        devices.inputList = c.micFound ? QList<MediaDevice>{mic} : QList<MediaDevice>{};
        startRecording();
        const ValueMap request = lastRequest();
        EXPECT_EQ(request.value("includeAudio"), c.includeAudio);
        if (c.microphoneDevice) {
            // The request carries the device's id, not the name shown to the user.
            EXPECT_EQ(request.value("microphoneDevice"), Value(*c.microphoneDevice));
        } else {
            EXPECT_FALSE(request.contains("microphoneDevice"));
        }
        runTask(dashboard()._handleStopRecording());
    }
}

TEST_F(RecordingFlow, TheCountdownShowsOneNoticeASecondThenStarts)
{
    struct Shown {
        QString text;
        qint64 at;
    };
    std::vector<Shown> shown;
    QElapsedTimer clock;
    clock.start();
    // Records every notice as it comes up, with its time. Changes that leave no notice on show are
    // skipped, so removeAll() further down adds no entry.
    QObject::connect(&notices(), &NoticeBar::currentChanged, &notices(), [&] {
        if (notices().current())
            shown.push_back({notices().current()->text, clock.elapsed()});
    });
    // Stays -1 if the host is never asked to start, which makes the difference checked below
    // negative and fails the test.
    qint64 startedAt = -1;
    // Takes the place of the host's usual answer to note when the call arrives, so it has to
    // report success itself for the recording to count as started.
    capture.handle("startRecording", [&](const channel::MethodCall&, channel::MethodResult result) {
        startedAt = clock.elapsed();
        result.success(true);
    });
    state().countdownTime = 3;

    runTask(dashboard()._handleRecordingAction());

    // The last countdown notice runs its second before the start's notice shows.
    ASSERT_TRUE(waitUntil([&] { return shown.size() >= 4; }));
    EXPECT_EQ(shown[0].text, "Starting in 3...");
    EXPECT_EQ(shown[1].text, "Starting in 2...");
    EXPECT_EQ(shown[2].text, "Starting in 1...");
    EXPECT_EQ(shown[3].text, "Recording started");
    // A notice shows once the one before has had its second, so shown times
    // may lag a little behind; the start waits the full three seconds.
    EXPECT_GE(shown[1].at - shown[0].at, 900);
    // The bounds sit a little under the nominal times, 900 ms for one second and 2950 ms for
    // three, to allow for timer slack. There is no upper bound, so a slow machine does not fail
    // the test.
    EXPECT_GE(shown[2].at - shown[1].at, 900);
    EXPECT_GE(startedAt - shown[0].at, 2950);
    EXPECT_TRUE(state().isRecording);
    runTask(dashboard()._handleStopRecording());

    // No countdown: no notice before the start.
    shown.clear();
    state().countdownTime = 0;
    notices().removeAll();
    runTask(dashboard()._handleRecordingAction());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().text, "Recording started");
    runTask(dashboard()._handleStopRecording());
}

TEST_F(RecordingFlow, ClosingTheWindowDuringTheCountdownStartsNothing)
{
    state().countdownTime = 3;
    // The task is held rather than passed to runTask(), which would only return after the
    // countdown. The test has to act while the flow is suspended in it.
    QCoro::Task<> action = dashboard()._handleRecordingAction();
    ASSERT_TRUE(waitUntil([&] { return noticeText() == "Starting in 3..."; }));
    // Destroys the window under the suspended flow. The task must still finish, and from here on
    // state() and dashboard() have nothing to refer to, so the checks ask the host's record and
    // the capture service instead.
    app.reset();
    ASSERT_TRUE(waitUntil([&] { return action.isReady(); }, 10000));
    // Any call the flow made has reached the fake host by now.
    ASSERT_TRUE(waitUntil([] { return channel::Messenger::instance().pendingCallCount() == 0; }));
    EXPECT_EQ(capture.count("startRecording"), 0);
    EXPECT_FALSE(captureService->isRecording());
}

TEST_F(RecordingFlow, StoppingHandsOverTheTemporaryFileOrItsSavedCopy)
{
    // Automatic saving off: the file the host wrote.
    startRecording();
    // Read before the stop, while there is a running recording whose path can be asked for.
    const QString written = captureService->currentOutputPath().value();
    runTask(dashboard()._handleStopRecording());
    EXPECT_EQ(state().recordedVideoPath, written);
    ASSERT_NE(dashboard().contentArea()->videoView(), nullptr);
    EXPECT_EQ(dashboard().contentArea()->videoView()->videoPath(), written);
    EXPECT_TRUE(noticeText()->startsWith("Recording stopped\nFile: " + QFileInfo(written).fileName() + "\nSize: 0.0 MB"));

    // On: a copy in the recordings folder, under the timestamp name.
    ASSERT_TRUE(runTask(FilePathService::instance().setAutoSaveRecordingEnabled(true)));
    startRecording();
    const QString second = captureService->currentOutputPath().value();
    runTask(dashboard()._handleStopRecording());
    ASSERT_TRUE(state().recordedVideoPath);
    const QFileInfo copy(*state().recordedVideoPath);
    EXPECT_EQ(copy.absolutePath(), QDir(recordingsFolder()).absolutePath());
    EXPECT_TRUE(copy.fileName().startsWith("kestrum_recording_")) << copy.fileName().toStdString();
    EXPECT_TRUE(copy.fileName().endsWith(".mp4"));
    QFile copied(copy.filePath());
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), kRecordedBytes);
    EXPECT_FALSE(QFileInfo::exists(second)) << "saved and not shown, the temporary file goes";
    EXPECT_EQ(dashboard().contentArea()->videoView()->videoPath(), copy.filePath());

    // On, and the copy fails (the host wrote nothing): no file, no player.
    engineWritesFile = false;
    startRecording();
    LogCapture log;
    // Removed after the start, so that the "Recording started" notice is not taken for one shown
    // by the failed save.
    notices().removeAll();
    runTask(dashboard()._handleStopRecording());
    EXPECT_FALSE(state().recordedVideoPath);
    // The player of the previous recording must go too, otherwise the window would show an old
    // file as the result of this one.
    EXPECT_EQ(dashboard().contentArea()->videoView(), nullptr);
    EXPECT_FALSE(notices().current());
    EXPECT_EQ(log.countContaining("Failed to save recording to default location: Failed to save recording: "
                                  "Recording file not found: "),
              1);
}

// A recording's temporary file goes once it is saved somewhere and no longer
// shown; copied (the clipboard offers it as a file) or never saved, it stays.
TEST_F(RecordingFlow, ATemporaryFileStaysWhileShownOrUnsaved)
{
    QTemporaryDir saves;
    ASSERT_TRUE(saves.isValid());
    // Makes one full recording with automatic saving off and returns its temporary path. Each call
    // also puts the new file on show in place of the one before, which is what triggers the
    // clean-up checked below.
    const auto record = [&] {
        startRecording();
        const QString written = captureService->currentOutputPath().value();
        runTask(dashboard()._handleStopRecording());
        EXPECT_EQ(state().recordedVideoPath, written);
        return written;
    };
    const QString first = record();
    runTask(dashboard()._handleCopy());
    EXPECT_EQ(clipboard.lastArguments("copyVideoToClipboard").map().value("filePath").toString(), first);
    EXPECT_TRUE(QFileInfo::exists(first)) << "copied";
    // The answer must be in place before _handleSave() runs, because the fake dialog returns it in
    // place of a user's choice.
    saveDialog->answer = saves.filePath("kept.mp4");
    runTask(dashboard()._handleSave());
    ASSERT_TRUE(QFileInfo::exists(saves.filePath("kept.mp4")));
    EXPECT_TRUE(QFileInfo::exists(first)) << "saved, but still on show";

    const QString second = record();
    // Both conditions are now met: the first file was saved as kept.mp4, and the second recording
    // has taken its place in the player. Having been copied earlier does not keep it.
    EXPECT_FALSE(QFileInfo::exists(first)) << "saved and no longer shown";
    EXPECT_TRUE(QFileInfo::exists(second));
    const QString third = record();
    EXPECT_TRUE(QFileInfo::exists(second)) << "never saved: kept for recovery";
    EXPECT_TRUE(QFileInfo::exists(third));
    EXPECT_EQ(QFileInfo(third).absolutePath(), QFileInfo(second).absolutePath());
}

TEST_F(RecordingFlow, ASecondStopHasNothingToStop)
{
    startRecording();
    runTask(dashboard()._handleStopRecording());
    EXPECT_EQ(capture.count("stopRecording"), 1);
    // The second stop is refused inside the application. The host's count stays at 1, and the user
    // gets a failure notice.
    runTask(dashboard()._handleStopRecording());
    EXPECT_EQ(capture.count("stopRecording"), 1);
    EXPECT_EQ(noticeText(), "Failed to stop recording: No active recording to stop");
    EXPECT_EQ(notices().current()->kind, NoticeKind::failure);
}

TEST_F(RecordingFlow, ASecondStartWhileRecordingKeepsTheRunningOne)
{
    ASSERT_TRUE(runTask(FilePathService::instance().setAutoSaveRecordingEnabled(true)));
    startRecording();
    // Drops the calls of the first start, so that the empty list below shows that the second start
    // was refused before it opened a picker.
    capture.clear();
    notices().removeAll();
    runTask(dashboard()._handleRecordingAction());
    EXPECT_EQ(noticeText(), "Recording failed: Recording already in progress");
    EXPECT_TRUE(capture.calls().empty()) << "no second pick";
    EXPECT_TRUE(state().isRecording);

    // The running recording still ends in its saved copy.
    runTask(dashboard()._handleStopRecording());
    ASSERT_TRUE(state().recordedVideoPath);
    EXPECT_TRUE(QFileInfo(*state().recordedVideoPath).fileName().startsWith("kestrum_recording_"));
}

TEST_F(RecordingFlow, AStartTheHostRefusesIsReportedWithItsReason)
{
    struct Case {
        const char* mode;
        const char* text;
    };
    const Case cases[] = {
        {"fullscreen", "Recording failed: Failed to start recording: Failed to start screen capture: Window not found"},
        {"window", "Recording failed: Failed to start recording: Failed to start window capture: Window not found"},
        {"area", "Recording failed: Failed to start recording: Failed to start area capture: Window not found"},
    };
    // Set once and valid for all three passes. The host's message ends up at the end of the
    // notice, after a prefix for the mode, while the error code does not appear in it.
    capture.fail("startRecording", "START_FAILED", "Window not found");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        state().recordingMode = c.mode;
        notices().removeAll();
        runTask(dashboard()._handleRecordingAction());
        EXPECT_FALSE(state().isRecording);
        EXPECT_EQ(noticeText(), c.text);
    }
}

TEST_F(RecordingFlow, TheStopButtonCountsTheSeconds)
{
    startRecording();
    // Fetched once and used across the stop and the next start, so the tool bar has to keep the
    // same button and change only its text.
    IconTextButton* button = dashboard().toolbar()->mainButton();
    EXPECT_EQ(button->text(), "Stop 0:00");
    ASSERT_TRUE(waitUntil([&] { return button->text() == "Stop 0:01"; }, 5000)) << button->text().toStdString();
    EXPECT_EQ(state().recordingElapsedSeconds, 1);
    runTask(dashboard()._handleStopRecording());
    EXPECT_EQ(button->text(), "New");

    // The next recording counts from zero again.
    startRecording();
    EXPECT_EQ(button->text(), "Stop 0:00");
    runTask(dashboard()._handleStopRecording());
}

TEST(ElapsedTime, MinutesAndTwoDigitSeconds)
{
    // Minutes are not carried into hours, so 4500 seconds read as 75:00, and 750 seconds give 12
    // minutes and 30 seconds. A negative time is shown as zero.
    const std::pair<int, const char*> cases[] = {{0, "0:00"}, {7, "0:07"}, {59, "0:59"}, {60, "1:00"},
                                                 {750, "12:30"}, {4500, "75:00"}, {-3, "0:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(elapsedTimeText(seconds), text) << seconds;
}

TEST(RecordingFileName, TheLocalTimeDownToTheMicrosecond)
{
    // The date and time go down to the millisecond, and the second argument adds the microseconds
    // within it. So 123 ms and 7 give 123007, padded to three digits each, while 0 microseconds
    // add nothing and leave 123.
    const QDateTime moment(QDate(2025, 3, 1), QTime(14, 5, 9, 123));
    EXPECT_EQ(RecordingService::recordingFileName(moment, 456), "kestrum_recording_2025_03_01_14_05_09_123456.mp4");
    EXPECT_EQ(RecordingService::recordingFileName(moment, 0), "kestrum_recording_2025_03_01_14_05_09_123.mp4");
    EXPECT_EQ(RecordingService::recordingFileName(moment, 7), "kestrum_recording_2025_03_01_14_05_09_123007.mp4");
    const QDateTime early(QDate(2026, 12, 4), QTime(3, 0, 0, 5));
    EXPECT_EQ(RecordingService::recordingFileName(early, 0), "kestrum_recording_2026_12_04_03_00_00_005.mp4");
    // Without arguments the name depends on the clock, so only its shape can be checked. The last
    // three digits are optional because zero microseconds are left out.
    EXPECT_TRUE(RecordingService::recordingFileName().contains(QRegularExpression(
        "^kestrum_recording_\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d{3}(\\d{3})?\\.mp4$")));
}

// A countdown no menu offers (a hand-edited or corrupt preference) counts
// down for the nearest offered time, never for days nor a wrapped-around
// number of seconds.
TEST(CountdownPreference, AStoredValueNoMenuOffersReadsAsTheNearestOfferedOne)
{
    // The rows show 0, 1, 3 and 5 as the offered times. A value halfway between two goes to the
    // lower one, so 2 gives 1 and 4 gives 3, and values beyond either end stop at 0 or 5. The
    // stored value is 64 bits wide because the largest row does not fit in 32.
    struct Case {
        qint64 stored;
        int seconds;
    };
    for (const Case& c : {Case{99999999999999, 5}, Case{-4, 0}, Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 3},
                          Case{4, 3}, Case{5, 5}, Case{7, 5}}) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(offeredCountdown(c.stored), c.seconds);
    }
}

// Writes the preference between the base set-up and start(), since the application reads it while
// starting. A value written later would not reach the state that the test checks.
class StoredCountdown : public test::RecordingFixture {
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        QSettings().setValue(prefs::countdownTime, QStringLiteral("99999999999999"));
        start();
    }
};

TEST_F(StoredCountdown, AHugeStoredCountdownStartsAsTheLongestOffered)
{
    EXPECT_EQ(state().countdownTime, 5);
}

// Escape, the notice's Cancel, the stop hotkey and `kestrum stop` each end a
// running countdown: nothing is recorded, and the asking command hears why.
TEST_F(RecordingFlow, TheCountdownIsCancelledByEscapeItsButtonTheStopKeyOrAStopCommand)
{
    // Each way of cancelling is run while the first countdown notice is on show, and all of them
    // must lead to the same outcome for the command that asked for the recording.
    struct Case {
        const char* way;
        std::function<void()> cancel;
    };
    const Case cases[] = {
        {"Escape",
         [this] {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             // Sent straight to the dashboard, so the test does not depend on which window has the
             // keyboard focus.
             QCoreApplication::sendEvent(&dashboard(), &escape);
         }},
        {"the notice's Cancel",
         [this] {
             ASSERT_TRUE(notices().current() && notices().current()->action);
             EXPECT_EQ(notices().current()->action->label, "Cancel");
             notices().current()->action->run();
         }},
        {"the stop hotkey", [this] { runTask(dashboard()._handleStopRecording()); }},
        {"a stop command",
         [this] {
             // Two commands get an answer here: the stop command hears that it is done, and the
             // recording command that was waiting hears that it was cancelled.
             const RecordingOutcome stopped = runTask(dashboard()._handleRequestedStop());
             EXPECT_EQ(stopped.status, RecordingOutcome::Status::done);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        state().countdownTime = 3;
        QCoro::Task<RecordingOutcome> recording = dashboard()._handleRequestedRecording(QStringLiteral("fullscreen"));
        ASSERT_TRUE(waitUntil([&] { return noticeText() == "Starting in 3..."; }));
        c.cancel();
        ASSERT_TRUE(waitUntil([&] { return recording.isReady(); }, 10000));
        // The task is already finished at this point, so this only collects its result.
        const RecordingOutcome outcome = runTask(std::move(recording));
        EXPECT_EQ(outcome.status, RecordingOutcome::Status::cancelled);
        EXPECT_EQ(outcome.message, "the countdown was cancelled");
        ASSERT_TRUE(waitUntil([] { return channel::Messenger::instance().pendingCallCount() == 0; }));
        EXPECT_EQ(capture.count("startRecording"), 0);
        EXPECT_FALSE(state().isRecording);
        EXPECT_FALSE(captureService->isRecording());
    }
    // The next recording starts as usual.
    startRecording();
    runTask(dashboard()._handleStopRecording());
}
