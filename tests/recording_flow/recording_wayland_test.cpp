// Display recordings on the Wayland rig: the kestrum binary records through
// sway's screencopy, and through a monitor screen cast of the real portal
// frontend whose backend is the rig's test one (a frame counter shown in
// colour blocks, as a real PipeWire stream). The files are read back with
// libav.

#include "recording/media_probe.h"
#include "recording/sound_server.h"
#include "support/qt_wait.h"
#include "support/rig/kestrum_session.h"
#include "support/scoped_variable.h"
#include "support/wayland/portal_backend_control.h"
#include "support/wayland/wayland_rig.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <signal.h>

using namespace kestrum::test;
using namespace kestrum::test::wayland;

namespace {

constexpr int kTimeoutMs = 60000;

bool overlaysOnEveryOutput()
{
    const std::vector<SwayView> views = swayViews();
    const auto overlays = std::count_if(views.begin(), views.end(),
                                        [](const SwayView& v) { return v.appId == "kestrum" && v.fullScreen; });
    return overlays >= qsizetype(rigOutputs().size());
}

// No overlay left (the main window, which a stopped recording shows, may be).
bool noOverlays()
{
    const std::vector<SwayView> views = swayViews();
    return std::none_of(views.begin(), views.end(),
                        [](const SwayView& v) { return v.appId == "kestrum" && v.fullScreen; });
}

RigOutput outputNamed(const QString& name)
{
    for (const RigOutput& o : rigOutputs())
        if (o.name == name)
            return o;
    ADD_FAILURE() << "no output " << name.toStdString();
    return {};
}

// The frame numbers a recording of a counting stream shows, in play order,
// counted on past the counter's wrap; the ones whose blocks cannot be read are left out.
std::vector<int> countedFrames(const QString& path)
{
    std::vector<int> numbers;
    int turns = 0;
    forEachFrame(path, [&](double, const QImage& frame) {
        const std::optional<int> n = PortalBackendControl::countedFrame(frame);
        if (!n)
            return;
        constexpr int modulo = PortalBackendControl::kCountingModulo;
        if (!numbers.empty() && *n + modulo * turns < numbers.back() - modulo / 2)
            ++turns;
        numbers.push_back(*n + modulo * turns);
    });
    return numbers;
}

class RecordingOnWayland : public ::testing::Test {
protected:
    void SetUp() override { backend.reset(); }
    void TearDown() override { backend.reset(); }

    // A running Kestrum without its window, recording with no countdown and
    // no sound, or the system's sound only.
    static KestrumProcess& startInstance(KestrumSession& session, bool systemSound = false)
    {
        session.setPreference("countdown_time", 0);
        session.setPreference("record_system_audio", systemSound);
        session.setPreference("record_mic_audio", false);
        KestrumProcess& instance = session.start({"--no-window"});
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(session.socketFile()); }, kTimeoutMs));
        return instance;
    }

    // `kestrum record window`, the window picked in the desktop's chooser (the
    // test backend answers at once: no overlays); the instance, once it
    // records, or null.
    KestrumProcess* recordWindow(KestrumSession& session, bool systemSound = false)
    {
        KestrumProcess& instance = startInstance(session, systemSound);
        KestrumProcess& record = session.start({"record", "window"});
        EXPECT_TRUE(record.waitFinished(kTimeoutMs));
        EXPECT_EQ(record.exitCode(), 0) << record.standardError().toStdString();
        if (record.exitCode() != 0 || !instance.waitForLine("Capture started successfully", kTimeoutMs))
            return nullptr;
        return &instance;
    }

    // `kestrum record display`, the display picked with a click on output's overlay.
    bool startRecording(KestrumSession& session, const RigOutput& output)
    {
        KestrumProcess& record = session.start({"record", "display"});
        const bool finished = pickDisplay(record, output);
        EXPECT_TRUE(finished) << "kestrum record display did not answer";
        EXPECT_EQ(record.exitCode(), 0) << record.standardError().toStdString();
        EXPECT_TRUE(waitUntil(noOverlays, kTimeoutMs));
        return finished && record.exitCode() == 0;
    }

    // The display of a `kestrum record display` picked with a click on
    // output's overlay: whether the command answered.
    bool pickDisplay(KestrumProcess& record, const RigOutput& output)
    {
        if (!waitUntil(overlaysOnEveryOutput, kTimeoutMs)) {
            ADD_FAILURE() << "no overlays";
            return false;
        }
        // An overlay that has just appeared may not hear the first click:
        // clicks go on until the command answers.
        bool finished = false;
        for (int attempt = 0; attempt < 6 && !finished; ++attempt) {
            pointer.moveTo(output.logical.center());
            pointer.moveTo(output.logical.center() + QPointF(0.5, 0.5));
            pointer.press();
            pointer.release();
            finished = record.waitFinished(10000);
        }
        return finished;
    }

    // `kestrum stop`: the file it names. A recording that ended by itself
    // still names its file, and says why with status 1.
    static QString stopRecording(KestrumSession& session, const QString& endedBecause = {})
    {
        KestrumProcess& stop = session.start({"stop"});
        EXPECT_TRUE(stop.waitFinished(kTimeoutMs));
        EXPECT_EQ(stop.exitCode(), endedBecause.isEmpty() ? 0 : 1) << stop.standardError().toStdString();
        if (!endedBecause.isEmpty())
            EXPECT_TRUE(QString::fromLocal8Bit(stop.standardError()).contains(endedBecause))
                << stop.standardError().toStdString();
        return QString::fromLocal8Bit(stop.standardOutput()).trimmed();
    }

    // The engine's own lines mark the file's time zero and its end.
    static double recordedSeconds(KestrumProcess& instance, const QString& endLine)
    {
        const std::optional<LogLine> started = instance.waitForLine("Writing session started");
        const std::optional<LogLine> ended = instance.waitForLine(endLine);
        EXPECT_TRUE(started && ended);
        return started && ended ? ended->at - started->at : 0;
    }

    PortalBackendControl backend;
    VirtualPointer pointer;
};

}  // namespace

TEST_F(RecordingOnWayland, ADisplayRecordingRunsFromStartToStop)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> forced;  // KESTRUM_WAYLAND_RECORD
        const char* path;                  // the log's "Recording through" line
        bool throughPortal;
        const char* output;
    };
    for (const Case& c : {Case{"sway's screencopy", std::nullopt, "Recording through screencopy", false, "HEADLESS-1"},
                          Case{"sway's screencopy at scale 2", std::nullopt, "Recording through screencopy", false,
                               "HEADLESS-2"},
                          Case{"the ScreenCast portal, forced", QByteArray("portal"),
                               "Recording through the ScreenCast portal", true, "HEADLESS-1"}}) {
        SCOPED_TRACE(c.name);
        backend.reset();
        backend.setCounter(true);
        ScopedVariable forced("KESTRUM_WAYLAND_RECORD", c.forced);
        KestrumSession session;
        KestrumProcess& instance = startInstance(session);
        const RigOutput output = outputNamed(QString::fromLatin1(c.output));
        ASSERT_TRUE(startRecording(session, output));
        EXPECT_TRUE(instance.logged(QString::fromLatin1(c.path)));

        // About three seconds by the clock.
        QElapsedTimer recording;
        recording.start();
        waitUntil([&] { return recording.elapsed() >= 3000; }, 3000 + kTimeoutMs);
        const QString path = stopRecording(session);
        ASSERT_FALSE(path.isEmpty());
        const double seconds = recordedSeconds(instance, "Stopping capture");

        const MediaInfo info = probe(path);
        ASSERT_TRUE(info.opened) << path.toStdString();
        EXPECT_EQ(info.videoCodec, "h264");
        const QSize expected = c.throughPortal ? PortalBackendControl::streamSize() : output.pixels;
        EXPECT_EQ(QSize(info.width, info.height), expected);
        // Within 1 %, and never off by more than the one frame a recording ends in.
        EXPECT_NEAR(info.duration, seconds, 0.01 * seconds + 1.0 / 30) << "between start and stop: " << seconds;

        if (!c.throughPortal)
            continue;
        // The stream's frames, in order: the counter never goes back, and it moves.
        const std::vector<int> numbers = countedFrames(path);
        ASSERT_GT(numbers.size(), 10u) << "too few frames show a readable counter";
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << "a frame came out of order";
        EXPECT_GT(numbers.back() - numbers.front(), PortalBackendControl::kCountingRate)
            << "the counter hardly moved in " << seconds << " s";

        // One monitor session, opened for the recording and closed at its stop.
        const QJsonArray selections = backend.callsOf(QStringLiteral("SelectSources"));
        ASSERT_EQ(selections.size(), 1);
        const QJsonObject options = selections.first().toObject().value(QStringLiteral("options")).toObject();
        EXPECT_EQ(options.value(QStringLiteral("types")).toInt(), PortalBackendControl::kMonitor);
        EXPECT_EQ(options.value(QStringLiteral("cursor_mode")).toInt(), 2);  // embedded
        EXPECT_TRUE(waitUntil([&] { return !backend.callsOf(QStringLiteral("Session.Close")).isEmpty(); }, kTimeoutMs));
        EXPECT_TRUE(waitUntil([&] { return backend.runningStreams() == 0; }, kTimeoutMs));
    }
}

TEST_F(RecordingOnWayland, AnAreaRecordingThroughThePortalIsItsCutOfTheStream)
{
    ScopedVariable forced("KESTRUM_WAYLAND_RECORD", QByteArray("portal"));
    backend.setCounter(true);
    KestrumSession session;
    KestrumProcess& instance = startInstance(session);
    const RigOutput output = outputNamed("HEADLESS-1");
    // The stream's top row of blocks, where it counts: (0, 0)-(800, 90).
    const QRect area(0, 0, 800, 90);
    KestrumProcess& record = session.start({"record", "area"});
    ASSERT_TRUE(waitUntil(overlaysOnEveryOutput, kTimeoutMs));
    // The overlay drawn (two copies of the output alike), then a drag until
    // the area's frame shows; Enter until the command answers.
    QImage before;
    ASSERT_TRUE(waitUntil(
        [&] {
            QImage now = grimOutput(output.name);
            const bool settled = !now.isNull() && now == before;
            before = std::move(now);
            return settled;
        },
        kTimeoutMs));
    bool dragged = false;
    for (int attempt = 0; attempt < 6 && !dragged; ++attempt) {
        pointer.drag(area.topLeft(), area.bottomRight() + QPointF(1, 1));
        dragged = waitUntil([&] { return grimOutput(output.name) != before; }, 10000);
    }
    ASSERT_TRUE(dragged) << "the drag did not show";
    bool started = false;
    for (int attempt = 0; attempt < 6 && !started; ++attempt) {
        typeKeys({QStringLiteral("-k"), QStringLiteral("Shift_L"), QStringLiteral("-k"), QStringLiteral("Return")});
        started = record.waitFinished(10000);
    }
    ASSERT_TRUE(started);
    ASSERT_EQ(record.exitCode(), 0) << record.standardError().toStdString();
    ASSERT_TRUE(instance.waitForLine("Capture started successfully", kTimeoutMs));
    QElapsedTimer recording;
    recording.start();
    waitUntil([&] { return recording.elapsed() >= 2000; }, 2000 + kTimeoutMs);
    const QString path = stopRecording(session);
    ASSERT_FALSE(path.isEmpty());

    // The area's pixels of the stream, never scaled.
    const MediaInfo info = probe(path);
    ASSERT_TRUE(info.opened) << path.toStdString();
    EXPECT_EQ(QSize(info.width, info.height), area.size());
    const std::vector<int> numbers = countedFrames(path);
    ASSERT_GT(numbers.size(), 10u);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    EXPECT_GT(numbers.back() - numbers.front(), PortalBackendControl::kCountingRate / 2);
}

TEST_F(RecordingOnWayland, TheDesktopsTokenBringsTheNextRecordingTheSameMonitor)
{
    ScopedVariable forced("KESTRUM_WAYLAND_RECORD", QByteArray("portal"));
    const QString key = QStringLiteral("wayland_screencast_restore_token");
    // Each recording in a Kestrum of its own, started with the preferences
    // the one before left; the third time the desktop no longer takes the token.
    QString kept;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run == 0 ? "first recording" : run == 1 ? "second recording" : "a token the desktop refuses");
        backend.reset();
        backend.refuseRestore(run == 2);
        KestrumSession session;
        if (!kept.isEmpty())
            session.setPreference(key, kept);
        startInstance(session);
        ASSERT_TRUE(startRecording(session, outputNamed("HEADLESS-1")));
        ASSERT_FALSE(stopRecording(session).isEmpty());
        const QJsonArray selections = backend.callsOf(QStringLiteral("SelectSources"));
        // A refused token is asked for once more without it: the desktop's chooser comes back.
        ASSERT_EQ(selections.size(), run == 2 ? 2 : 1);
        for (qsizetype i = 0; i < selections.size(); ++i) {
            const QJsonObject options = selections.at(i).toObject().value(QStringLiteral("options")).toObject();
            // Kept until revoked; a later session brings what the one before kept.
            EXPECT_EQ(options.value(QStringLiteral("persist_mode")).toInt(), 2);
            const QJsonArray restored = options.value(QStringLiteral("restore_data")).toArray();
            if (run == 0 || i == 1) {
                EXPECT_TRUE(restored.isEmpty());
            } else {
                ASSERT_EQ(restored.size(), 3);
                EXPECT_EQ(restored.at(0).toString(), "kestrumtest");
                EXPECT_EQ(restored.at(2).toString(), "monitor-0");
            }
        }
        // The token the session handed back is kept in the preferences.
        const QString before = kept;
        kept = session.preference(key).toString();
        EXPECT_FALSE(kept.isEmpty());
        if (run == 2)
            EXPECT_NE(kept, before) << "the refused token stayed";
    }
}

TEST_F(RecordingOnWayland, AStreamTheDesktopEndsEndsTheRecordingWithAPlayableFile)
{
    ScopedVariable forced("KESTRUM_WAYLAND_RECORD", QByteArray("portal"));
    backend.setCounter(true);
    KestrumSession session;
    KestrumProcess& instance = startInstance(session);
    ASSERT_TRUE(startRecording(session, outputNamed("HEADLESS-1")));
    // Some frames first, then the desktop ends the stream.
    QElapsedTimer recording;
    recording.start();
    waitUntil([&] { return recording.elapsed() >= 1500; }, 1500 + kTimeoutMs);
    backend.closeStreams();
    ASSERT_TRUE(instance.waitForLine("Stream stopped with error", kTimeoutMs));

    // The recording stops by itself and says why; `kestrum stop` then hands
    // over the file, with the reason and status 1.
    const QString why = "The desktop ended the screen cast: the recording ended there.";
    ASSERT_TRUE(instance.waitForLine("NoticeBar: warning notice: " + why, kTimeoutMs));
    KestrumProcess& stop = session.start({"stop"});
    ASSERT_TRUE(stop.waitFinished(kTimeoutMs));
    EXPECT_EQ(stop.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(stop.standardError()).trimmed(), "kestrum: " + why);
    const QString path = QString::fromLocal8Bit(stop.standardOutput()).trimmed();
    ASSERT_FALSE(path.isEmpty());
    // The file ends where the stream did.
    const double seconds = recordedSeconds(instance, "Stream stopped with error");
    const MediaInfo info = probe(path);
    ASSERT_TRUE(info.opened) << path.toStdString();
    EXPECT_EQ(info.videoCodec, "h264");
    EXPECT_EQ(QSize(info.width, info.height), PortalBackendControl::streamSize());
    EXPECT_NEAR(info.duration, seconds, 0.01 * seconds + 1.0 / 30) << "between start and the stream's end: " << seconds;
    const std::vector<int> numbers = countedFrames(path);
    ASSERT_GT(numbers.size(), 10u);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
}

namespace {

// Whether a frame shows the stream's blocks at their places (the colour in
// the middle of each block), whatever size the window's stream had: a
// resized window's frames are scaled into the recording's size.
bool showsTheBlocks(const QImage& frame)
{
    const QImage expected = PortalBackendControl::streamPicture(frame.size());
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 8; ++i) {
            const QPoint middle(rgb.width() * (2 * i + 1) / 16, rgb.height() * (2 * j + 1) / 10);
            const QRgb got = rgb.pixel(middle), want = expected.pixel(middle);
            if (std::abs(qRed(got) - qRed(want)) > 24 || std::abs(qGreen(got) - qGreen(want)) > 24 ||
                std::abs(qBlue(got) - qBlue(want)) > 24)
                return false;
        }
    return true;
}

}  // namespace

TEST_F(RecordingOnWayland, AWindowRecordingTakesThePickedWindowsStreamUntilStopOrClose)
{
    struct Case {
        const char* name;
        std::optional<QSize> resizedTo;  // a second in
        bool closed;                     // the window closes a second and a half in
    };
    for (const Case& c : {Case{"the window is resized", QSize(400, 300), false},
                          Case{"the window grows", QSize(1000, 600), false},
                          Case{"the window closes", std::nullopt, true}}) {
        SCOPED_TRACE(c.name);
        backend.reset();
        backend.setResizableWindows(true);
        KestrumSession session;
        KestrumProcess* recordingInstance = recordWindow(session);
        ASSERT_TRUE(recordingInstance);
        KestrumProcess& instance = *recordingInstance;
        EXPECT_TRUE(instance.logged("Recording window at the stream's size: 800x450"));
        QElapsedTimer recording;
        recording.start();
        waitUntil([&] { return recording.elapsed() >= 1000; }, 1000 + kTimeoutMs);
        if (c.resizedTo) {
            backend.resizeWindows(*c.resizedTo);
            const QString format = QStringLiteral("Screen-cast stream format: XRGB8888 %1x%2")
                                       .arg(c.resizedTo->width())
                                       .arg(c.resizedTo->height());
            ASSERT_TRUE(instance.waitForLine(format, kTimeoutMs));
        }
        if (c.closed) {
            waitUntil([&] { return recording.elapsed() >= 1500; }, 1500 + kTimeoutMs);
            backend.closeStreams();
            ASSERT_TRUE(instance.waitForLine("Stream stopped with error", kTimeoutMs));
        } else {
            const qint64 resizedAt = recording.elapsed();
            waitUntil([&] { return recording.elapsed() >= resizedAt + 1500; }, 1500 + kTimeoutMs);
        }
        const QString path =
            stopRecording(session, c.closed ? QStringLiteral("The desktop ended the screen cast") : QString());
        ASSERT_FALSE(path.isEmpty());
        const double seconds = recordedSeconds(instance, c.closed ? "Stream stopped with error" : "Stopping capture");

        // The size the window had at the start, every frame the blocks.
        const MediaInfo info = probe(path);
        ASSERT_TRUE(info.opened) << path.toStdString();
        EXPECT_EQ(info.videoCodec, "h264");
        EXPECT_EQ(QSize(info.width, info.height), PortalBackendControl::streamSize());
        EXPECT_NEAR(info.duration, seconds, 0.01 * seconds + 1.0 / 30) << "recorded for " << seconds << " s";
        int frames = 0, alike = 0;
        QImage last;
        forEachFrame(path, [&](double, const QImage& frame) {
            ++frames;
            alike += showsTheBlocks(frame) ? 1 : 0;
            last = frame;
        });
        EXPECT_GT(frames, 20);
        EXPECT_EQ(alike, frames);
        EXPECT_TRUE(showsTheBlocks(last)) << "after the window's change";

        // One window session, closed with the recording.
        const QJsonArray selections = backend.callsOf(QStringLiteral("SelectSources"));
        ASSERT_EQ(selections.size(), 1);
        const QJsonObject options = selections.first().toObject().value(QStringLiteral("options")).toObject();
        EXPECT_EQ(options.value(QStringLiteral("types")).toInt(), PortalBackendControl::kWindow);
        EXPECT_EQ(options.value(QStringLiteral("cursor_mode")).toInt(), 2);  // embedded, as on X11
        EXPECT_TRUE(waitUntil([&] { return !backend.callsOf(QStringLiteral("Session.Close")).isEmpty(); }, kTimeoutMs));
        EXPECT_TRUE(waitUntil([&] { return backend.runningStreams() == 0; }, kTimeoutMs));
    }
}

TEST_F(RecordingOnWayland, AStreamThatPausesKeepsTrueTimeAndItsLastFrameLastsUntilStop)
{
    // A desktop that sends frames only on change: the window sends, pauses,
    // sends again and pauses until the stop.
    backend.reset();
    backend.setResizableWindows(true);
    KestrumSession session;
    KestrumProcess* recordingInstance = recordWindow(session);
    ASSERT_TRUE(recordingInstance);
    KestrumProcess& instance = *recordingInstance;
    QElapsedTimer recording;
    recording.start();
    const auto until = [&](qint64 ms) { waitUntil([&] { return recording.elapsed() >= ms; }, ms + kTimeoutMs); };
    until(1000);
    backend.pauseWindows(true);
    const qint64 firstPause = recording.elapsed();
    until(firstPause + 1500);
    backend.pauseWindows(false);
    until(recording.elapsed() + 1000);
    backend.pauseWindows(true);
    const qint64 secondPause = recording.elapsed();
    until(secondPause + 1500);
    const QString path = stopRecording(session);
    ASSERT_FALSE(path.isEmpty());
    const double seconds = recordedSeconds(instance, "Stopping capture");

    const MediaInfo info = probe(path);
    ASSERT_TRUE(info.opened) << path.toStdString();
    EXPECT_NEAR(info.duration, seconds, 0.01 * seconds + 1.0 / 30) << "recorded for " << seconds << " s";
    // The test's clock started once the capture had started; the file's
    // starts when writing does (the encoder's calibration lies between).
    const std::optional<LogLine> writing = instance.waitForLine("Writing session started");
    const std::optional<LogLine> running = instance.waitForLine("Capture started successfully");
    ASSERT_TRUE(writing && running);
    const double offset = running->at - writing->at;
    const double pause = firstPause / 1000.0 + offset;
    const double resumed = pause + 1.5;
    const double paused = secondPause / 1000.0 + offset;
    std::vector<double> times;
    forEachFrame(path, [&](double t, const QImage&) { times.push_back(t); });
    const auto framesIn = [&](double from, double to) {
        return std::count_if(times.begin(), times.end(), [&](double t) { return t >= from && t < to; });
    };
    // While the stream sends, its frames; while it pauses, the pause stays in
    // the file as time, only the last picture sent again now and then (so
    // that the file keeps up), and that last picture shows until the stop.
    EXPECT_GE(framesIn(resumed + 0.25, paused - 0.25), 12) << "the stream's frames";
    EXPECT_LE(framesIn(pause + 0.3, resumed - 0.3), 6) << "the pause was squeezed out";
    EXPECT_LE(framesIn(paused + 0.3, info.duration - 0.1), 6);
    double longestGap = 0;
    for (size_t i = 1; i < times.size(); ++i)
        longestGap = std::max(longestGap, times[i] - times[i - 1]);
    EXPECT_LT(longestGap, 1.0) << "a still picture is sent again within a second";
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

namespace {

// Kestrum's own PipeWire streams (pw-dump's nodes of its stream's name).
int kestrumPipeWireStreams()
{
    const QJsonArray objects = QJsonDocument::fromJson(runTool(QStringLiteral("pw-dump"), {})).array();
    return int(std::count_if(objects.begin(), objects.end(), [](const QJsonValue& o) {
        const QJsonObject props = o.toObject().value("info").toObject().value("props").toObject();
        return props.value("node.name").toString() == QLatin1String("kestrum-screen-cast");
    }));
}

}  // namespace

TEST_F(RecordingOnWayland, ADesktopThatRefusesOrNeverAnswersFailsTheRecordingWithItsReason)
{
    ScopedVariable forced("KESTRUM_WAYLAND_RECORD", QByteArray("portal"));
    struct Case {
        const char* name;
        std::function<void(PortalBackendControl&)> steer;
        const char* reason;
    };
    const Case cases[] = {
        {"Start cancelled", [](PortalBackendControl& b) { b.setNextResponse(QStringLiteral("Start"), 1); },
         "The desktop refused to share the screen: its chooser was cancelled"},
        {"Start failed", [](PortalBackendControl& b) { b.setNextResponse(QStringLiteral("Start"), 2); },
         "The recording failed: the desktop's screen-cast service reported an error in Start"},
        {"SelectSources never answers", [](PortalBackendControl& b) { b.hang(QStringLiteral("SelectSources")); },
         "The desktop's screen-cast service did not answer SelectSources within 10 s"},
    };
    const RigOutput output = outputNamed("HEADLESS-1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A Kestrum of its own, so that no token of an earlier case is sent
        // (a refused token is asked for again without it).
        KestrumSession session;
        KestrumProcess& instance = startInstance(session);
        backend.reset();
        c.steer(backend);
        KestrumProcess& record = session.start({"record", "display"});
        ASSERT_TRUE(pickDisplay(record, output)) << "kestrum record display did not answer";
        // The command says why, and so does the red notice.
        EXPECT_EQ(record.exitCode(), 1);
        EXPECT_TRUE(record.standardError().contains(c.reason)) << record.standardError().toStdString();
        const std::optional<LogLine> notice = instance.waitForLine("NoticeBar: failure notice: ", kTimeoutMs);
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->text.contains("NoticeBar: failure notice: Recording failed: ")) << notice->text.toStdString();
        EXPECT_TRUE(notice->text.contains(c.reason)) << notice->text.toStdString();
        // Nothing left running: the session closed, no stream on either side.
        EXPECT_TRUE(waitUntil([&] { return !backend.callsOf(QStringLiteral("Session.Close")).isEmpty(); }, kTimeoutMs));
        EXPECT_EQ(backend.runningStreams(), 0);
        EXPECT_EQ(kestrumPipeWireStreams(), 0);

        // The next recording works.
        backend.reset();
        ASSERT_TRUE(startRecording(session, output));
        EXPECT_EQ(kestrumPipeWireStreams(), 1);
        const QString path = stopRecording(session);
        ASSERT_FALSE(path.isEmpty());
        EXPECT_TRUE(probe(path).opened) << path.toStdString();
        EXPECT_TRUE(waitUntil([] { return kestrumPipeWireStreams() == 0; }, kTimeoutMs));
    }
}

TEST_F(RecordingOnWayland, AKilledRecordingLeavesAFileThatPlaysAllButItsLastSecond)
{
    // A small window, as the X11 case records a small region.
    backend.reset();
    backend.setResizableWindows(true);
    backend.resizeWindows(QSize(320, 180));
    KestrumSession session;
    KestrumProcess* recordingInstance = recordWindow(session);
    ASSERT_TRUE(recordingInstance);
    KestrumProcess& instance = *recordingInstance;
    const QString path = instance.captured(QStringLiteral("Starting capture with path: (\\S+)"));
    ASSERT_FALSE(path.isEmpty());
    QElapsedTimer recording;
    recording.start();
    waitUntil([&] { return recording.elapsed() >= 3000; }, 3000 + kTimeoutMs);
    ASSERT_EQ(::kill(pid_t(instance.processId()), SIGKILL), 0);
    ASSERT_TRUE(instance.waitFinished(kTimeoutMs));

    // The fragments written before the kill play.
    double last = -1;
    const int frames = forEachFrame(path, [&](double t, const QImage&) { last = std::max(last, t); });
    EXPECT_GT(frames, 0) << path.toStdString();
    EXPECT_GE(last, 2.0);
    // The desktop ends the session of a client that has gone.
    EXPECT_TRUE(waitUntil([&] { return backend.runningStreams() == 0; }, kTimeoutMs));
    QFile::remove(path);
}

TEST_F(RecordingOnWayland, TheSystemSoundThroughPipeWireStartsWithItsPicture)
{
    // The rig's PipeWire serves the PulseAudio protocol: a tone played into
    // its null sink is the system's sound.
    TonePlayer player("auto_null", 1000);
    ASSERT_TRUE(player.ok());
    ASSERT_TRUE(player.waitUntilMonitored());
    backend.reset();
    backend.setResizableWindows(true);
    KestrumSession session;
    ASSERT_TRUE(recordWindow(session, true));
    QElapsedTimer recording;
    recording.start();
    waitUntil([&] { return recording.elapsed() >= 1200; }, 1200 + kTimeoutMs);
    // The tone and the window's marker at the same moment: the marker shows
    // from the first frame the window sends after it was told.
    const auto toneStart = player.startTone();
    waitUntil([&] { return std::chrono::steady_clock::now() >= toneStart; }, kTimeoutMs);
    backend.showMarker();
    const auto markerTold = std::chrono::steady_clock::now();
    waitUntil([&] { return recording.elapsed() >= 2500; }, 2500 + kTimeoutMs);
    const QString path = stopRecording(session);
    ASSERT_FALSE(path.isEmpty());

    const MediaInfo info = probe(path);
    ASSERT_EQ(info.audioCodec, "aac");
    EXPECT_EQ(info.sampleRate, 48000);
    EXPECT_EQ(info.channels, 2);
    double markerAt = -1, beforeMarkerAt = 0;
    forEachFrame(path, [&](double t, const QImage& frame) {
        if (markerAt >= 0)
            return;
        const QRgb middle = frame.convertToFormat(QImage::Format_RGB32).pixel(frame.width() / 2, frame.height() / 2);
        if (qRed(middle) > 235 && qGreen(middle) > 235 && qBlue(middle) > 235)
            markerAt = t;
        else
            beforeMarkerAt = t;
    });
    ASSERT_GE(markerAt, 0.5);
    const DecodedAudio audio = decodeAudio(path);
    ASSERT_EQ(audio.sampleRate, 48000);
    const size_t window = 240;  // 5 ms
    double toneAt = -1;
    for (size_t i = 0; i + window <= audio.samples.size(); i += window / 2)
        if (toneLevel(&audio.samples[i], window, 48000, 1000) > 0.1) {
            toneAt = audio.start + double(i) / 48000;
            break;
        }
    ASSERT_GE(toneAt, 0) << "audio from " << audio.start << " s, " << audio.samples.size() << " samples";
    // The marker was asked for when the tone sounded, or later when the call
    // was slow: the tone lies between the frame before the marker less that
    // lag and the marker's frame, give or take 0.1 s.
    const double askLag = std::chrono::duration<double>(markerTold - toneStart).count();
    const std::string context = "frames at " + std::to_string(beforeMarkerAt) + " and " + std::to_string(markerAt) +
                                " s, the marker asked for " + std::to_string(askLag) + " s after the tone";
    EXPECT_GE(toneAt, beforeMarkerAt - askLag - 0.1) << context;
    EXPECT_LE(toneAt, markerAt + 0.1) << context;
}

// After a stop the main window plays the file, and every later command must
// still reach the same Kestrum.
TEST_F(RecordingOnWayland, OneKestrumRecordsAgainAfterAStop)
{
    for (const std::optional<QByteArray>& forced : {std::optional<QByteArray>(), std::optional(QByteArray("portal"))}) {
        SCOPED_TRACE(forced ? "the ScreenCast portal" : "screencopy");
        ScopedVariable variable("KESTRUM_WAYLAND_RECORD", forced);
        backend.reset();
        KestrumSession session;
        startInstance(session);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(startRecording(session, outputNamed("HEADLESS-1")));
            QElapsedTimer recording;
            recording.start();
            waitUntil([&] { return recording.elapsed() >= 1000; }, 1000 + kTimeoutMs);
            const QString path = stopRecording(session);
            ASSERT_FALSE(path.isEmpty());
            EXPECT_TRUE(probe(path).opened) << path.toStdString();
        }
    }
}

TEST_F(RecordingOnWayland, TheRecordTabsWindowModeRecordsThePickedWindowsStream)
{
    backend.reset();
    backend.setResizableWindows(true);
    KestrumSession session;
    session.setPreference("active_tab", "record");
    session.setPreference("recording_mode", "window");
    session.setPreference("countdown_time", 0);
    session.setPreference("record_system_audio", false);
    session.setPreference("record_mic_audio", false);
    KestrumProcess& app = session.start();
    // The main window, laid out where sway tiled it, not moving any more.
    std::optional<QRect> window;
    ASSERT_TRUE(waitUntil(
        [&] {
            std::optional<QRect> now;
            for (const SwayView& v : swayViews())
                if (v.appId == "kestrum" && v.title == "Kestrum" && v.visible)
                    now = v.rect;
            const bool settled = now && now == window;
            window = now;
            return settled && QFile::exists(session.socketFile());
        },
        kTimeoutMs));
    // The tool bar's main button (Record), as on X11; the click goes on
    // until the window has drawn it and heard it.
    const auto pressMainButton = [&] {
        pointer.moveTo(window->topLeft() + QPointF(30, 32));
        pointer.moveTo(window->topLeft() + QPointF(30.5, 32.5));
        pointer.press();
        pointer.release();
    };
    std::optional<LogLine> started;
    for (int attempt = 0; attempt < 6 && !started; ++attempt) {
        pressMainButton();
        started = app.waitForLine("High-quality recording started successfully", 10000);
    }
    ASSERT_TRUE(started) << "the record tab did not start";
    EXPECT_TRUE(app.logged("Recording window at the stream's size: 800x450"));
    QElapsedTimer recording;
    recording.start();
    waitUntil([&] { return recording.elapsed() >= 2000; }, 2000 + kTimeoutMs);
    pressMainButton();
    const std::optional<LogLine> saved = app.waitForLine("Recording saved: ", kTimeoutMs);
    ASSERT_TRUE(saved);
    const QString path = QRegularExpression("Recording saved: (.*) \\((\\d+) bytes\\)").match(saved->text).captured(1);
    const double seconds = recordedSeconds(app, "Stopping capture");
    const MediaInfo info = probe(path);
    ASSERT_TRUE(info.opened) << path.toStdString();
    EXPECT_EQ(QSize(info.width, info.height), PortalBackendControl::streamSize());
    EXPECT_NEAR(info.duration, seconds, 0.01 * seconds + 1.0 / 30) << "recorded for " << seconds << " s";
    EXPECT_EQ(backend.callsOf(QStringLiteral("SelectSources")).first().toObject().value("options").toObject().value("types").toInt(),
              PortalBackendControl::kWindow);
}
