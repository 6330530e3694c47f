// The recording methods of the screen capture channel and the recording
// manager's preparation, over the in-memory platform (exact screen geometries).
#include "support/log_capture.h"
#include "channel/plugin_registry.h"
#include "host/capture/capture_engine.h"
#include "host/capture/recording_manager.h"
#include "host/plugins/screen_capture_kit_plugin.h"
#include "platform/fake/fake_platform.h"
#include "recording/media_probe.h"
#include "support/qt_wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrum;
using channel::MethodChannel;
using channel::MethodResponse;
using channel::Value;
using channel::ValueList;
using channel::ValueMap;
using platform::makeScreen;

namespace {

// Sends calls through a method channel to the real plugin, which works on a fake platform that the
// tests can also set up and inspect through fake_. The sizes the tests expect follow from the
// screens and windows set in the constructor.
class RecordingChannel : public ::testing::Test {
protected:
    RecordingChannel() : registry_(messenger_), channel_("screen_capture_kit_plugin", messenger_)
    {
        fake_ = std::make_shared<platform::fake::FakePlatform>();
        // Display 1: 1440x900 points at scale 2; display 2 to its right at scale 1.
        fake_->setScreens({makeScreen(1, "Built-in", {0, 0, 1440, 900}, 2.0, true),
                           makeScreen(2, "Side", {1440, 0, 1280, 1024}, 1.0)});
        fake_->setDisplaysFromScreens();
        // Windows 10 and 11 lie on display 1. Window 12 lies on neither display, as the two
        // together end at x = 2720 and y = 1024, and so serves as the case with no screen to take
        // a scale from.
        fake_->setWindows({window(10, {100, 100, 160, 90}), window(11, {10, 10, 20, 10}),
                           window(12, {5000, 5000, 800, 600})});
        registry_.registrarFor("test").addMethodCallDelegate(std::make_unique<host::ScreenCaptureKitPlugin>(fake_),
                                                             channel_);
    }

    static platform::ShareableWindow window(uint32_t id, QRectF frame)
    {
        platform::ShareableWindow w;
        w.windowId = id;
        w.title = QStringLiteral("Window %1").arg(id);
        w.frame = frame;
        w.onScreen = true;
        return w;
    }

    // Runs the method's task to its response, so a test can look at files and state as soon as
    // this returns. Without args a null value is sent.
    MethodResponse call(const QString& method, const Value& args = {})
    {
        return test::runTask(channel_.invoke(method, args));
    }

    QString output(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    // Declared first and so destroyed last: the folder goes away only after the channel objects
    // below it. messenger_ likewise has to come before registry_ and channel_, which are
    // constructed with it.
    QTemporaryDir dir_;
    channel::Messenger messenger_;
    channel::PluginRegistry registry_;
    MethodChannel channel_;
    std::shared_ptr<platform::fake::FakePlatform> fake_;
};

// Folds success and failure into one text, so a single comparison covers both: a success gives its
// value, such as "true", and an error gives its code and message, such as "STOP_ERROR: No active
// recording".
QString describe(const MethodResponse& r)
{
    return r.isSuccess() ? r.value().debugString() : r.describe();
}

}  // namespace

TEST_F(RecordingChannel, RefusesBadRequestsWithTheirTexts)
{
    EXPECT_EQ(describe(call("stopRecording")), "STOP_ERROR: No active recording");
    EXPECT_EQ(call("isRecording").value(), Value(false));
    const QString path = output("refused.mp4");
    // A value of the wrong kind counts as missing: type 1 is reported as a missing argument, not
    // as an invalid type, and displayId "1" as a missing displayId. An unknown display is answered
    // with the list of displays for a full-screen request, but not for a region.
    const struct {
        Value args;
        QString expected;
    } cases[] = {
        {ValueMap{{"type", "fullScreen"}, {"displayId", 1}}, "RECORDING_ERROR: Missing required arguments"},
        {ValueMap{{"type", "window"}, {"windowId", 10}}, "RECORDING_ERROR: Missing required arguments"},
        {ValueMap{{"type", "region"}, {"displayId", 1}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}},
         "RECORDING_ERROR: Missing required arguments"},
        {ValueMap{{"outputPath", path}, {"displayId", 1}}, "RECORDING_ERROR: Missing required arguments"},
        {ValueMap{{"type", 1}, {"outputPath", path}}, "RECORDING_ERROR: Missing required arguments"},
        {ValueMap{{"type", "display"}, {"outputPath", path}, {"displayId", 1}},
         "RECORDING_ERROR: Invalid recording type"},
        {ValueMap{{"type", "fullScreen"}, {"outputPath", path}}, "RECORDING_ERROR: Missing displayId"},
        {ValueMap{{"type", "fullScreen"}, {"outputPath", path}, {"displayId", "1"}},
         "RECORDING_ERROR: Missing displayId"},
        {ValueMap{{"type", "fullScreen"}, {"outputPath", path}, {"displayId", 7}},
         "RECORDING_ERROR: Display 7 not found. Available: [1, 2]"},
        {ValueMap{{"type", "window"}, {"outputPath", path}}, "RECORDING_ERROR: Window not found"},
        {ValueMap{{"type", "window"}, {"outputPath", path}, {"windowId", 99}}, "RECORDING_ERROR: Window not found"},
        {ValueMap{{"type", "region"}, {"outputPath", path}, {"displayId", 1}, {"x", 0}, {"y", 0}, {"width", 10}},
         "RECORDING_ERROR: Missing region parameters"},
        {ValueMap{{"type", "region"}, {"outputPath", path}, {"displayId", 7}, {"x", 0}, {"y", 0}, {"width", 10},
                  {"height", 10}},
         "RECORDING_ERROR: Display 7 not found"},
        {ValueMap{{"type", "fullScreen"}, {"outputPath", "relative.mp4"}, {"displayId", 2}},
         "RECORDING_ERROR: Invalid output URL"},
        {Value("fullScreen"), "INVALID_ARGUMENTS: Invalid arguments"},
        {ValueList{}, "INVALID_ARGUMENTS: Invalid arguments"},
        {Value(), "INVALID_ARGUMENTS: Invalid arguments"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(call("startRecording", c.args)), c.expected) << Value(c.args).debugString().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(call("isRecording").value(), Value(false));
}

TEST_F(RecordingChannel, ReadsRateAudioAndMicrophoneLeniently)
{
    // Has no displayId, yet fromMap accepts it: the request is only read here, and a missing id is
    // reported later, on the way to a start.
    const ValueMap base{{"type", "fullScreen"}, {"outputPath", "/tmp/x.mp4"}};
    const auto with = [&](const QString& key, Value v) {
        ValueMap m = base;
        m.insert(key, std::move(v));
        return m;
    };
    // A value that cannot be used falls back to its default instead of failing the request. A
    // whole number held as a double is accepted (60.0 gives 60), but 59.5 is not rounded: it gives
    // 30, as do text, zero and negative rates. Audio needs a real boolean, so 1 and "true" leave
    // it off.
    const struct {
        ValueMap args;
        int frameRate;
        bool includeAudio;
        QString microphone;
    } cases[] = {
        {base, 30, false, {}},
        {with("frameRate", 60), 60, false, {}},
        {with("frameRate", 60.0), 60, false, {}},
        {with("frameRate", "60"), 30, false, {}},
        {with("frameRate", 59.5), 30, false, {}},
        {with("frameRate", 0), 30, false, {}},
        {with("frameRate", -5), 30, false, {}},
        {with("includeAudio", true), 30, true, {}},
        {with("includeAudio", "true"), 30, false, {}},
        {with("includeAudio", 1), 30, false, {}},
        {with("microphoneDevice", "mic.monitor"), 30, false, "mic.monitor"},
        {with("microphoneDevice", ""), 30, false, {}},
        {with("microphoneDevice", 3), 30, false, {}},
    };
    for (const auto& c : cases) {
        const auto request = host::RecordingRequest::fromMap(c.args);
        ASSERT_TRUE(request.ok());
        EXPECT_EQ(request->frameRate, c.frameRate) << Value(c.args).debugString().toStdString();
        EXPECT_EQ(request->includeAudio, c.includeAudio) << Value(c.args).debugString().toStdString();
        EXPECT_EQ(request->microphoneDevice, c.microphone) << Value(c.args).debugString().toStdString();
    }
    // The sample rate, channel count and cursor setting checked below are not passed in, so they
    // are the function's own choice.
    const auto configuration = host::RecordingManager::createStreamConfiguration(640, 480, 60, true, std::nullopt);
    EXPECT_EQ(configuration.frameRate, 60);
    EXPECT_EQ(configuration.size, QSize(640, 480));
    EXPECT_TRUE(configuration.capturesAudio);
    EXPECT_EQ(configuration.sampleRate, 48000);
    EXPECT_EQ(configuration.channelCount, 2);
    EXPECT_TRUE(configuration.showsCursor);
}

TEST_F(RecordingChannel, WorksOutNativeSizesAndRegions)
{
    // Called directly, without a channel or a start, so the filter, size and source rectangle can
    // be compared before anything is captured.
    host::RecordingManager manager(fake_);
    const platform::ShareableContent content = fake_->shareableContent().value();
    const auto region = [](uint32_t id, double x, double y, double w, double h) {
        return ValueMap{{"displayId", id}, {"x", x}, {"y", y}, {"width", w}, {"height", h}};
    };
    using platform::ContentFilter;
    // size is in pixels and sourceRect in points: 500x300 points at scale 2 become 1000x600
    // pixels. Window 11 would be 40x20 pixels, and each side is raised to 64. In the region on
    // display 2, x = 1540 is 100 from the display's left edge, but a width cut to 1280 leaves no
    // room for that offset, so it moves to 0. Its y of -74 is 50 above the frame's start at -124.
    const struct {
        const char* type;
        ValueMap args;
        ContentFilter filter;
        QSize size;
        std::optional<QRectF> sourceRect;
        QString log;
    } cases[] = {
        {"fullScreen", {{"displayId", 1}}, ContentFilter::display(1), {2880, 1800}, std::nullopt,
         "Recording at native resolution: 2880x1800 (scale: 2.0)"},
        {"fullScreen", {{"displayId", 2}}, ContentFilter::display(2), {1280, 1024}, std::nullopt,
         "Recording at native resolution: 1280x1024 (scale: 1.0)"},
        // 20 points left of the display: moved to its left edge, not scaled.
        {"region", region(1, -20, 100, 500, 300), ContentFilter::display(1), {1000, 600}, QRectF(0, 100, 500, 300),
         "Recording region at native resolution: 1000x600 (scale: 2.0, sourceRect: 0,100 500x300)"},
        // Wider than its display: cut to the display's width.
        // (Display 2's bottom-left frame starts at y = 900 - 1024.)
        {"region", region(2, 1440 + 100, -124 + 50, 2000, 200), ContentFilter::display(2), {1280, 200},
         QRectF(0, 50, 1280, 200),
         "Recording region at native resolution: 1280x200 (scale: 1.0, sourceRect: 0,50 1280x200)"},
        {"window", {{"windowId", 10}}, ContentFilter::window(10), {320, 180}, std::nullopt,
         "Recording window at native resolution: 320x180 (scale: 2.0)"},
        {"window", {{"windowId", 11}}, ContentFilter::window(11), {64, 64}, std::nullopt,
         "Recording window at native resolution: 64x64 (scale: 2.0)"},
        // On no screen: scale 2, nothing logged.
        {"window", {{"windowId", 12}}, ContentFilter::window(12), {1600, 1200}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so a line logged by an earlier one can neither satisfy nor
        // spoil the check at the end of the loop.
        test::LogCapture log;
        ValueMap args = c.args;
        args.insert("type", c.type);
        args.insert("outputPath", "/tmp/x.mp4");
        const auto result = manager.createFilterConfiguration(host::RecordingRequest::fromMap(args).value(), content);
        ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
        EXPECT_EQ(result->filter, c.filter);
        EXPECT_EQ(QSize(result->width, result->height), c.size) << Value(c.args).debugString().toStdString();
        EXPECT_EQ(result->sourceRect, c.sourceRect) << Value(c.args).debugString().toStdString();
        if (c.log.isEmpty())
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
        else
            EXPECT_TRUE(log.contains(c.log)) << log.lines().join('\n').toStdString();
    }
}

TEST_F(RecordingChannel, RecordsAndANewStartFinishesTheRunningRecording)
{
    const auto request = [&](const QString& path) {
        return ValueMap{{"type", "window"}, {"outputPath", path}, {"windowId", 10}, {"frameRate", 30}};
    };
    // A folder that does not exist yet, and a file that does.
    const QString first = output("new/folder/first.mp4");
    const QString second = output("second.mp4");
    {
        // The block closes the file, and so writes out its text, before a recording is started on
        // the same path.
        QFile old(second);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    test::LogCapture log;
    ASSERT_EQ(describe(call("startRecording", request(first))), "true");
    EXPECT_EQ(call("isRecording").value(), Value(true));
    // Waiting for a number of captures, not a fixed time, makes sure there are frames to finish
    // the file with, however slow the machine is.
    ASSERT_TRUE(test::waitUntil([&] { return fake_->captureCalls().size() >= 10; }, 20000));
    // A start while another recording runs is not refused. It answers only when the first file is
    // complete, which is why that file can be probed at once.
    ASSERT_EQ(describe(call("startRecording", request(second))), "true");
    // The first recording was finished before the second began.
    const test::MediaInfo firstInfo = test::probe(first);
    EXPECT_TRUE(firstInfo.opened);
    EXPECT_GE(firstInfo.videoPackets, 5);
    EXPECT_EQ(QSize(firstInfo.width, firstInfo.height), QSize(320, 180));
    ASSERT_TRUE(test::waitUntil([&] { return fake_->captureCalls().size() >= 25; }, 20000));
    ASSERT_EQ(describe(call("stopRecording")), "true");
    EXPECT_EQ(call("isRecording").value(), Value(false));
    // A finished recording is let go, so a second stop finds none, unlike the stop after a failed
    // start.
    EXPECT_EQ(describe(call("stopRecording")), "STOP_ERROR: No active recording");

    const test::MediaInfo info = test::probe(second);
    EXPECT_TRUE(info.opened);
    EXPECT_EQ(info.videoCodec, "h264");
    EXPECT_EQ(info.videoProfile, FF_PROFILE_H264_HIGH);
    // The request has no includeAudio, which reads as off.
    EXPECT_TRUE(info.audioCodec.isEmpty());
    // The index comes before the media and no fragment boxes remain, so the result is a plain file
    // and not a fragmented one.
    EXPECT_EQ(test::topLevelBoxes(second).mid(0, 2), (QStringList{"ftyp", "moov"}));
    EXPECT_FALSE(test::topLevelBoxes(second).contains("moof"));
    for (const char* line : {"Starting capture with path: %1", "Capture started successfully", "Stopping capture",
                             "Finishing writing", "Writing completed successfully", "Capture stopped"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(line).arg(second)) || !QString::fromLatin1(line).contains('%'))
            << line;
    // Measured after the stop, so the logged size has to be that of the finished file.
    EXPECT_TRUE(log.contains(QStringLiteral("Output file size: %1 bytes").arg(QFileInfo(second).size())))
        << log.lines().join('\n').toStdString();
}

TEST_F(RecordingChannel, AFailedStartLeavesNoFile)
{
    // Set before the start, so that a request which is valid in itself fails in the platform. The
    // platform's text comes back unchanged behind the error code.
    fake_->setCaptureError(QStringLiteral("The system refused"));
    const QString path = output("refused.mp4");
    EXPECT_EQ(describe(call("startRecording",
                            ValueMap{{"type", "fullScreen"}, {"outputPath", path}, {"displayId", 2}})),
              "RECORDING_ERROR: The system refused");
    EXPECT_FALSE(QFileInfo::exists(path));
    // Holding an engine is not the same as recording: this is false although the stop below
    // succeeds.
    EXPECT_EQ(call("isRecording").value(), Value(false));
    // The failed engine is still held; stopping it succeeds and changes nothing.
    EXPECT_EQ(describe(call("stopRecording")), "true");
}
