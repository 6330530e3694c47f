// The screen capture client against a stand-in host handler.
#include "core/services/recording_temp_folder.h"
#include "features/recording/services/screen_capture_service.h"
#include "support/fake_host.h"
#include "support/qt_wait.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kestrum;
using app::CaptureType;
using app::DisplayInfo;
using app::InteractiveSelection;
using app::ScreenCaptureService;
using app::ScreenInfo;
using channel::Value;
using channel::ValueList;
using channel::ValueMap;
using test::runTask;

namespace {

// The parameter types fix the kinds on the wire: the identifier is a 64-bit integer and the sizes
// are reals, even when a caller writes 1920.
Value display(int64_t id, const char* name, double width, double height)
{
    return ValueMap{{"displayId", id}, {"name", name}, {"width", width}, {"height", height}};
}

// A client with its own messenger and a stand-in host that allows recording.
struct Client {
    // These answers let a plain start and stop succeed, so a test replaces just the reply it is
    // about. Displays 1 and 2 are the ones the fallback cases choose between.
    Client()
    {
        host.reply("requestPermissions", true);
        host.reply("startRecording", true);
        host.reply("stopRecording", true);
        host.reply("getDisplays", ValueList{display(1, "Built-in", 1920, 1080), display(2, "LG", 1440, 900)});
    }
    // Waits for the task to finish, so the service's state and the host's calls can be checked on
    // the next line.
    bool start(ScreenInfo screen, CaptureType type) { return runTask(service.startRecording(screen, type)); }
    ValueMap request() const { return host.lastArguments("startRecording").map(); }

    // The messenger stands first because the host and the service are both built with it. Members
    // are destroyed in reverse order, so it also outlives them.
    channel::Messenger messenger;
    test::FakeHost host{QString::fromLatin1(ScreenCaptureService::kChannel), messenger};
    ScreenCaptureService service{messenger};
};

}  // namespace

// An empty list can mean a quiet nothing or a failure, and the log is what tells them apart. Null
// or an answer that is no list stays quiet, while a bad entry or a host error is logged.
TEST(ScreenCaptureService, DisplaysAreEmptyOnAnyProblem)
{
    enum class Log { none, error };
    const struct {
        const char* name;
        std::function<void(test::FakeHost&)> answer;
        // A map without keys still makes an entry, with 0 and empty text. An entry of the wrong
        // kind discards the whole list instead, including the good display before it.
        QList<DisplayInfo> expected;
        Log log;
    } cases[] = {
        {"a list", [](test::FakeHost& h) { h.reply("getDisplays", ValueList{display(1, "A", 1920.5, 1080), ValueMap{}}); },
         {{1, "A", 1920.5, 1080}, {0, "", 0, 0}}, Log::none},
        {"null", [](test::FakeHost& h) { h.reply("getDisplays", Value()); }, {}, Log::none},
        {"a map", [](test::FakeHost& h) { h.reply("getDisplays", display(1, "A", 1, 1)); }, {}, Log::none},
        {"an entry that is no map", [](test::FakeHost& h) { h.reply("getDisplays", ValueList{display(1, "A", 1, 1), 3}); },
         {}, Log::error},
        {"an identifier as text", [](test::FakeHost& h) { h.reply("getDisplays", ValueList{ValueMap{{"displayId", "1"}}}); },
         {}, Log::error},
        {"an error", [](test::FakeHost& h) { h.fail("getDisplays", "GET_DISPLAYS_ERROR", "no X"); }, {}, Log::error},
        {"not implemented", [](test::FakeHost&) {}, {}, Log::error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The Client above is not used here because it already answers getDisplays, which would
        // hide the case where the host has no reply at all.
        channel::Messenger messenger;
        test::FakeHost host(QString::fromLatin1(ScreenCaptureService::kChannel), messenger);
        c.answer(host);
        ScreenCaptureService service(messenger);
        test::LogCapture log;
        EXPECT_EQ(runTask(service.getDisplays()), c.expected);
        // Compared in both directions, so an error line in one of the quiet cases fails as well.
        EXPECT_EQ(log.containsPrefix("Error getting displays: "), c.log == Log::error);
    }
}

// A selection is read field by field, so one unusable value does not cost the rest. An unreadable
// number becomes 0, an unreadable identifier becomes missing, and other kinds in a text field are
// written out, as 7 becomes "7".
TEST(ScreenCaptureService, SelectionsAreReadLeniently)
{
    const struct {
        const char* name;
        Value answer;
        // Identifiers are cut toward zero: 2.7 gives 2 and -3.9 gives -3, not -4. Numbers given as
        // text are parsed, so "12.5" is 12.5, while "abc" falls back to 0.
        std::optional<InteractiveSelection> expected;
    } cases[] = {
        {"cancelled", Value(), std::nullopt},
        {"not a map", ValueList{1, 2}, std::nullopt},
        {"identifier as text",
         ValueMap{{"type", "area"}, {"displayId", "2"}, {"x", 10}, {"y", 20.5}, {"width", 300}, {"height", 200}},
         InteractiveSelection{"area", std::nullopt, 2, 10, 20.5, 300, 200, ""}},
        {"real identifiers are truncated",
         ValueMap{{"type", "window"}, {"windowId", 2.7}, {"displayId", -3.9}, {"name", "Editor"}},
         InteractiveSelection{"window", 2, -3, 0, 0, 0, 0, "Editor"}},
        {"unparsable texts", ValueMap{{"displayId", "x"}, {"windowId", true}, {"x", "12.5"}, {"y", "abc"}, {"width", Value()}},
         InteractiveSelection{"", std::nullopt, std::nullopt, 12.5, 0, 0, 0, ""}},
        {"other types as text", ValueMap{{"type", 7}, {"name", false}, {"height", ValueList{}}},
         InteractiveSelection{"7", std::nullopt, std::nullopt, 0, 0, 0, 0, "false"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client;
        client.host.reply("startInteractiveAreaSelection", c.answer);
        test::LogCapture log;
        EXPECT_EQ(runTask(client.service.selectAreaInteractively()), c.expected);
        // Leniency is silent: neither a cancelled pick nor a field that fell back to its default
        // leaves a line in the log.
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    }

    // A failed pick returns the same empty result as a cancelled one, so the log has to show the
    // difference. The display picker is given no reply on purpose, which produces the "not
    // implemented" line.
    Client client;
    client.host.fail("startInteractiveWindowSelection", "SELECTION_ERROR", "overlay failed");
    test::LogCapture log;
    EXPECT_EQ(runTask(client.service.selectWindowInteractively()), std::nullopt);
    EXPECT_EQ(runTask(client.service.selectDisplayInteractively()), std::nullopt);
    EXPECT_EQ(log.lines(), (QStringList{"Error in interactive window selection: SELECTION_ERROR: overlay failed",
                                        "Error in interactive display selection: not implemented"}));
}

// The display asked for has identifier 5 and the host lists 1 and 2, so the service has to choose
// by size. If no listed display is close enough, it takes the first one.
TEST(ScreenCaptureService, AnUnlistedDisplayFallsBackToASimilarOne)
{
    const struct {
        const char* name;
        double width, height;
        // Both sides must be less than 50 away. 1489x851 is 49 off 1440x900 in each direction and
        // matches, while a width of 1490 is exactly 50 off and leads to display 1. With 1200x905
        // the height fits but the width is 240 off.
        int64_t chosen;
        double chosenWidth, chosenHeight;
    } cases[] = {
        {"within 50 of display 2", 1430, 905, 2, 1440, 900},
        {"no size match: the first display", 1200, 905, 1, 1920, 1080},
        {"49 off is close enough", 1489, 851, 2, 1440, 900},
        {"50 off is not", 1490, 900, 1, 1920, 1080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client;
        test::LogCapture log;
        ASSERT_TRUE(client.start({5, "Gone", c.width, c.height, 100, 200, true}, CaptureType::fullScreen));
        // The identifier and size come from the display that was chosen, but x and y stay those of
        // the screen originally asked for.
        const ValueMap request = client.request();
        EXPECT_EQ(request.value("displayId"), Value(c.chosen));
        EXPECT_EQ(request.value("width"), Value(c.chosenWidth));
        EXPECT_EQ(request.value("height"), Value(c.chosenHeight));
        EXPECT_EQ(request.value("x"), Value(100.0));
        EXPECT_EQ(request.value("y"), Value(200.0));
        // The whole procedure ran again for the stand-in, permission included.
        EXPECT_EQ(client.host.count("requestPermissions"), 2);
        EXPECT_TRUE(log.contains("Display ID 5 not found in available displays: [1, 2]"));
        // arg() prints a whole real without decimals, so 1440.0 appears as 1440 and the first case
        // expects "display: 2 (1440x900)".
        EXPECT_TRUE(log.contains(QStringLiteral("Using fallback display: %1 (%2x%3)")
                                     .arg(c.chosen)
                                     .arg(c.chosenWidth)
                                     .arg(c.chosenHeight)));
        EXPECT_TRUE(client.service.isRecording());
    }
}

// A region does not move to another display, even though display 1 is listed in that case. Full
// screen may move, but an empty list leaves it nothing to move to.
TEST(ScreenCaptureService, NothingIsSentForDisplaysThatCannotBeFound)
{
    const struct {
        const char* name;
        ValueList listed;
        CaptureType type;
        const char* log;
    } cases[] = {
        {"region on an unlisted display", ValueList{display(1, "A", 1920, 1080)}, CaptureType::region,
         "Error in macOS recording: Display not found"},
        {"full screen without any display", ValueList{}, CaptureType::fullScreen,
         "Error in macOS recording: No displays available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client;
        client.host.reply("getDisplays", c.listed);
        test::LogCapture log;
        EXPECT_FALSE(client.start({5, "Area", 400, 300, 10, 10, false}, c.type));
        // The start gives up before its request, so the host has nothing to undo.
        EXPECT_EQ(client.host.count("startRecording"), 0);
        EXPECT_TRUE(log.contains(c.log)) << log.lines().join('\n').toStdString();
        EXPECT_FALSE(client.service.isRecording());
    }
}

// For a window the screen's identifier is the window's number. It then travels as windowId with
// displayId null, and the other two types do the reverse.
TEST(ScreenCaptureService, TheRequestCarriesTenKeysInOrder)
{
    const QStringList keys{"type", "windowId", "displayId", "x", "y", "width", "height", "outputPath", "frameRate",
                           "includeAudio"};
    const struct {
        CaptureType type;
        ScreenInfo screen;
        // Null is an expected value here, not a gap: the unused identifier still has its key in
        // the request. The sizes are written as 800.0 and 640.0 because an integer would be a
        // different kind of Value.
        Value type_, windowId, displayId, width, height;
    } cases[] = {
        // Fractions are cut off, but the sizes still travel as reals.
        {CaptureType::region, {1, "Area", 800.9, 600.5, 10.5, 20.25, false}, "region", Value(), Value(int64_t(1)), 800.0, 600.0},
        {CaptureType::fullScreen, {2, "LG", 1440, 900, 0, 0, true}, "fullScreen", Value(), Value(int64_t(2)), 1440.0, 900.0},
        {CaptureType::window, {4242, "Editor", 640.7, 480, 5, 6, false}, "window", Value(int64_t(4242)), Value(), 640.0, 480.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type_.toString().toStdString());
        Client client;
        ASSERT_TRUE(client.start(c.screen, c.type));
        const ValueMap request = client.request();
        // Comparing lists checks the order as well as the names, and a key too many would also
        // fail.
        EXPECT_EQ(QStringList(request.keys().begin(), request.keys().end()), keys);
        EXPECT_EQ(request.value("type"), c.type_);
        EXPECT_EQ(request.value("windowId"), c.windowId);
        EXPECT_EQ(request.value("displayId"), c.displayId);
        // Unlike the sizes, positions keep their fractions: x stays 10.5 for the region while its
        // width drops from 800.9 to 800.
        EXPECT_EQ(request.value("x"), Value(c.screen.x));
        EXPECT_EQ(request.value("y"), Value(c.screen.y));
        EXPECT_EQ(request.value("width"), c.width);
        EXPECT_EQ(request.value("height"), c.height);
        // Read as a number, so this line does not pin the width of the integer. The contracts test
        // does that, with an int32.
        EXPECT_EQ(request.value("frameRate").integer(), 30);
        EXPECT_EQ(request.value("includeAudio"), Value(false));
        // The path the service reports must be the one the host writes to, since it is what a
        // later stop hands back.
        EXPECT_EQ(request.value("outputPath"), Value(*client.service.currentOutputPath()));
    }
}

// The path is read from a running recording, so this covers the folder a real start creates and
// not just the function that chooses it.
TEST(ScreenCaptureService, RecordingsGoToAPrivateFolder)
{
    Client client;
    ASSERT_TRUE(client.start({1, "Built-in", 1920, 1080, 0, 0, true}, CaptureType::fullScreen));
    const QFileInfo file(*client.service.currentOutputPath());
    // The name holds a random UUID. The fixed 4 is its version, and the 8, 9, a or b that opens
    // the fourth group is its variant.
    EXPECT_TRUE(QRegularExpression("^screen_recording_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.mp4$")
                    .match(file.fileName())
                    .hasMatch())
        << file.fileName().toStdString();
    // In this process's own folder inside the private one, both closed to others.
    const QFileInfo session(file.absolutePath());
    EXPECT_TRUE(session.fileName().startsWith("session-")) << session.fileName().toStdString();
    EXPECT_EQ(session.absolutePath(), QDir(QDir::tempPath()).filePath(QStringLiteral("kestrum-%1").arg(::geteuid())));
    for (const QString& folder : {session.absoluteFilePath(), session.absolutePath()}) {
        struct stat info {};
        // lstat looks at the entry itself. With stat, a symbolic link to a directory would pass
        // the check below.
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask keeps the nine permission bits and drops the file type, so this demands full
        // access for the owner and none for group or others.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, ::geteuid());
    }
}

TEST(ScreenCaptureService, APrivateFolderIsNeverOneSomebodyElsePrepared)
{
    QTemporaryDir base;
    // The expected name depends on the effective user, so the test must compute it the same way as
    // the service and cannot fix a number.
    const QString stable = base.filePath(QStringLiteral("kestrum-%1").arg(::geteuid()));
    QTemporaryDir elsewhere;

    // Ours but open to others: closed up and used.
    ASSERT_TRUE(QDir().mkdir(stable));
    ::chmod(QFile::encodeName(stable).constData(), 0755);
    EXPECT_EQ(app::privateRecordingFolderIn(base.path()), stable);
    // Qt keeps permissions as hexadecimal digits, not octal ones, and 0x0077 covers group and
    // others. The 0755 set above would leave 0x0055 here, and a closed folder leaves 0.
    EXPECT_EQ(QFileInfo(stable).permissions() & 0x0077, 0);

    // A link planted under our name: a fresh folder instead, and the link's target untouched.
    ASSERT_TRUE(QDir(stable).removeRecursively());
    // The name has to be free before the link can be made, which is why the folder from the first
    // half was removed.
    ASSERT_TRUE(QFile::link(elsewhere.path(), stable));
    const QString fresh = app::privateRecordingFolderIn(base.path());
    EXPECT_NE(fresh, stable);
    EXPECT_TRUE(fresh.startsWith(stable + "-"));
    EXPECT_TRUE(app::isPrivateFolder(fresh));
    // The link leads to a directory of our own that QTemporaryDir created for the owner alone, so
    // following it would give true. The answer must be about the link itself.
    EXPECT_FALSE(app::isPrivateFolder(stable));
}

// One client goes through the whole life of a recording, and each step relies on the state the one
// before it left behind.
TEST(ScreenCaptureService, OnlyConfirmedStartsAndStopsChangeTheState)
{
    Client client;
    test::LogCapture log;
    // Stopping while nothing runs is answered by the service alone, with no path and no call to
    // the host.
    EXPECT_EQ(runTask(client.service.stopRecording()), std::nullopt);
    EXPECT_TRUE(client.host.calls().empty());

    ASSERT_TRUE(client.start({1, "Built-in", 1920, 1080, 0, 0, true}, CaptureType::fullScreen));
    // Copied now so that the end of the test can show that neither the refused starts nor the
    // failed stops replaced it.
    const QString path = *client.service.currentOutputPath();
    EXPECT_TRUE(log.contains("High-quality recording started successfully"));

    // While recording a second start sends nothing at all.
    client.host.clear();
    // Display 2 is listed and the host would allow it, so the running recording is the one reason
    // for the refusal.
    EXPECT_FALSE(client.start({2, "LG", 1440, 900, 0, 0, false}, CaptureType::fullScreen));
    EXPECT_TRUE(client.host.calls().empty());

    // Stops the host does not confirm keep the flag, and with it the refusal to start.
    client.host.reply("stopRecording", false);
    EXPECT_EQ(runTask(client.service.stopRecording()), std::nullopt);
    client.host.fail("stopRecording", "STOP_ERROR", "writer failed");
    EXPECT_EQ(runTask(client.service.stopRecording()), std::nullopt);
    // The host may still be recording after an unconfirmed stop. Dropping the flag here would
    // allow a second recording and leave no way to stop the first through this client.
    EXPECT_TRUE(client.service.isRecording());
    EXPECT_TRUE(log.contains("Failed to stop recording - method returned: false"));
    EXPECT_TRUE(log.contains("Error stopping recording: STOP_ERROR: writer failed"));
    client.host.clear();
    EXPECT_FALSE(client.start({2, "LG", 1440, 900, 0, 0, false}, CaptureType::fullScreen));
    EXPECT_EQ(client.host.count("startRecording"), 0);

    client.host.reply("stopRecording", true);
    // The path is handed out on the confirmed stop, not on the two failed ones. It also remains
    // readable afterwards, while the recording flag is cleared.
    EXPECT_EQ(runTask(client.service.stopRecording()), std::optional<QString>(path));
    EXPECT_FALSE(client.service.isRecording());
    EXPECT_EQ(client.service.currentOutputPath(), std::optional<QString>(path));
}

TEST(ScreenCaptureService, FailedStartsAnswerFalse)
{
    const struct {
        const char* name;
        std::function<void(test::FakeHost&)> host;
        // Tells on which side of the request the failure lies: 0 when permission stops the start,
        // 1 when the host was asked and did not confirm.
        int startRequests;
        const char* log;
    } cases[] = {
        {"permission denied", [](test::FakeHost& h) { h.reply("requestPermissions", false); }, 0,
         "Screen recording permission denied"},
        {"permission error", [](test::FakeHost& h) { h.fail("requestPermissions", "E", "boom"); }, 0,
         "Error requesting permissions: E: boom"},
        {"host refuses", [](test::FakeHost& h) { h.reply("startRecording", Value()); }, 1,
         "Failed to start recording - method returned: null"},
        {"host fails", [](test::FakeHost& h) { h.fail("startRecording", "START_ERROR", "Window not found"); }, 1,
         "Error in macOS recording: START_ERROR: Window not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client;
        c.host(client.host);
        test::LogCapture log;
        EXPECT_FALSE(client.start({9, "Editor", 640, 480, 0, 0, false}, CaptureType::window));
        EXPECT_EQ(client.host.count("startRecording"), c.startRequests);
        EXPECT_TRUE(log.contains(c.log)) << log.lines().join('\n').toStdString();
        EXPECT_FALSE(client.service.isRecording());
        // The path is chosen before permission is asked and stays after a failure, so having a
        // path does not mean that a recording runs. isRecording() is the one to ask.
        EXPECT_TRUE(client.service.currentOutputPath().has_value());
    }

    // Without a private folder nothing is asked of the host, and no path is kept.
    const QByteArray savedTmp = qgetenv("TMPDIR");
    QTemporaryDir dir;
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The new temporary folder would lie below a regular file, so it cannot be created whatever
    // rights the test runs with.
    qputenv("TMPDIR", QFile::encodeName(dir.filePath("file/below")));
    Client client;
    test::LogCapture log;
    EXPECT_FALSE(client.start({1, "Built-in", 1920, 1080, 0, 0, true}, CaptureType::fullScreen));
    // Put back before the checks, so the changed folder affects nothing but this one start.
    qputenv("TMPDIR", savedTmp);
    // qgetenv gives a null array for a variable that was not set, and the line above would then
    // leave it set but empty. isNull, unlike isEmpty, keeps those two cases apart.
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    EXPECT_TRUE(client.host.calls().empty());
    EXPECT_FALSE(client.service.currentOutputPath().has_value());
    EXPECT_TRUE(log.containsPrefix("Error starting recording: ")) << log.lines().join('\n').toStdString();
}
