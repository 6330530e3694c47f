// The ffmpeg channel with a stand-in executable (a script that records its
// arguments) in place of the default path, and the ffmpeg client's start-up.
#include "channel/plugin_registry.h"
#include "features/recording/services/ffmpeg_service.h"
#include "host/plugins/ffmpeg_plugin.h"
#include "support/fake_host.h"
#include "support/qt_wait.h"
#include "support/log_capture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kestrum;
using channel::MethodChannel;
using channel::MethodResponse;
using channel::Value;
using channel::ValueMap;
using test::runTask;
using test::waitUntil;

namespace {

// Runs the ffmpeg plugin against a shell script that records how it was called, then the client
// service against a fake host. The fixture writes the script, names it in the settings and
// registers the plugin on a messenger of its own; the tests send calls and read the script's
// traces from files. The script is a separate process, so a trace has to be waited for before it
// is read. The executable setting outlives a fixture, so it is removed after each test.
void writeScript(const QString& path, const QByteArray& body)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    // Closed before anyone runs it: this flushes the text, and Linux refuses to execute a file
    // that is still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList lines(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as no lines, the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Child processes of this one that have exited but were never reaped.
int zombieChildren()
{
    int zombies = 0;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // Many entries of /proc are not processes and have no such file, and a process may end
        // between the listing and this call.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may contain blanks, so read after the last ')'.
        const QString text = QString::fromUtf8(stat.readAll());
        // The 2 skips the parenthesis and the blank after it. From "12 (a) b) Z 34 1" this leaves
        // "Z 34 1": state Z, parent 34.
        const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (fields.size() > 1 && fields[0] == QLatin1String("Z") && fields[1] == self)
            ++zombies;
    }
    return zombies;
}

class FFmpegChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Each start appends a line to "starts" and writes its process id to
        // "pid"; the arguments go to "args" in one piece; a terminate signal is
        // noted in "terminated".
        // The trap is set before "args" appears, so a test that has seen
        // "args" may send the signal.
        writeScript(dir.filePath("ffmpeg"), R"(
trap 'echo yes > "$KESTRUM_FAKE_FFMPEG_DIR/terminated"; exit 0' TERM
echo started >> "$KESTRUM_FAKE_FFMPEG_DIR/starts"
echo $$ > "$KESTRUM_FAKE_FFMPEG_DIR/pid"
printf '%s\n' "$@" > "$KESTRUM_FAKE_FFMPEG_DIR/args.part"
mv "$KESTRUM_FAKE_FFMPEG_DIR/args.part" "$KESTRUM_FAKE_FFMPEG_DIR/args"
[ "$1" = "-exit-now" ] && exit 0
while :; do sleep 0.05; done
)");
        // The script finds its folder through this variable, which a child inherits from this
        // process, so it must be set before the first start.
        qputenv("KESTRUM_FAKE_FFMPEG_DIR", QFile::encodeName(dir.path()));
        QSettings().setValue(host::FFmpegPlugin::kExecutableSetting, dir.filePath("ffmpeg"));
        host::FFmpegPlugin::registerWith(registry.registrarFor("ffmpeg"));
    }
    void TearDown() override { QSettings().remove(host::FFmpegPlugin::kExecutableSetting); }

    // A refusal from this plugin is a successful response holding false. An error or a missing
    // method fails the test here, so callers compare only the value.
    Value call(const QString& method, const Value& arguments = {})
    {
        const MethodResponse response = runTask(channel.invoke(method, arguments));
        EXPECT_TRUE(response.isSuccess()) << response.describe().toStdString();
        return response.value();
    }
    Value execute(const QString& command) { return call("executeFFmpeg", ValueMap{{"command", command}}); }
    // The plugin is reached as a child object of its registrar, which lets a test compare the
    // plugin's own state with the channel's answers.
    host::FFmpegPlugin& plugin()
    {
        return *registry.registrarFor("ffmpeg").findChild<host::FFmpegPlugin*>();
    }
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    // Declared before the registry and the channel, which are built from it and are destroyed
    // before it.
    channel::Messenger messenger;
    channel::PluginRegistry registry{messenger};
    MethodChannel channel{QString::fromLatin1(host::FFmpegPlugin::kChannel), messenger};
};

}  // namespace

TEST_F(FFmpegChannel, SplitsTheCommandAtSpacesWithoutAShell)
{
    EXPECT_EQ(call("initialize"), Value(true));
    // The leading, doubled and trailing blanks must yield no empty arguments. A shell would end
    // the command at the semicolon and expand $IFS; here both arrive as typed, inside the fourth
    // argument.
    ASSERT_EQ(execute(" -f x11grab  -i :0;echo$IFS'x' "), Value(true));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(file("args")); }));
    EXPECT_EQ(lines(file("args")), (QStringList{"-f", "x11grab", "-i", ":0;echo$IFS'x'"}));

    EXPECT_EQ(call("cancelFFmpeg"), Value(true));
    // The trap writes this file, so it proves that the process got a terminate signal and was not
    // simply killed.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(file("terminated")); }));
    EXPECT_FALSE(plugin().isRecording());
}

TEST_F(FFmpegChannel, OneProcessAtATime)
{
    // With nothing started there is nothing to cancel, and the answer is false.
    EXPECT_EQ(call("cancelFFmpeg"), Value(false));
    EXPECT_EQ(execute("-i first"), Value(true));
    EXPECT_EQ(execute("-i second"), Value(false));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(file("args")); }));
    test::letTimePass(200);  // a second process would have started by now
    // Each start appends a line, so a second process would show up as size 2 even if it had ended
    // since.
    EXPECT_EQ(lines(file("starts")).size(), 1);
    EXPECT_EQ(lines(file("args")), (QStringList{"-i", "first"}));
    EXPECT_FALSE(QFile::exists(file("terminated")));

    EXPECT_EQ(call("cancelFFmpeg"), Value(true));
    // The first cancel already cleared the state, so a second one finds nothing to stop.
    EXPECT_EQ(call("cancelFFmpeg"), Value(false));
    // The first run's file would satisfy the wait below at once, before the third run has written
    // its own.
    QFile::remove(file("args"));
    EXPECT_EQ(execute("-i third"), Value(true));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(file("args")); }));
    EXPECT_EQ(lines(file("args")), (QStringList{"-i", "third"}));
    EXPECT_EQ(call("cancelFFmpeg"), Value(true));
}

// The plugin's idea of running lasts from a successful start until cancelFFmpeg, whatever the
// process does meanwhile. The test first shows that the child is really gone, then that the state
// has not changed.
TEST_F(FFmpegChannel, AProcessThatEndsByItselfIsReapedButStillCountsAsRunning)
{
    // The script compares its first argument with this word and exits after writing "args", so the
    // wait below still works.
    ASSERT_EQ(execute("-exit-now"), Value(true));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(file("args")); }));
    // The child exits at once; reaped, it leaves no trace in /proc, where a
    // zombie would stay.
    const QStringList pid = lines(file("pid"));
    ASSERT_EQ(pid.size(), 1);
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/") + pid.front()); }, 30000));
    EXPECT_EQ(zombieChildren(), 0);

    EXPECT_TRUE(plugin().isRecording());
    // Refused although no process is left; only the cancel below makes room for a new start.
    EXPECT_EQ(execute("-i again"), Value(false));
    EXPECT_EQ(call("cancelFFmpeg"), Value(true));
    EXPECT_EQ(execute("-i again"), Value(true));
    EXPECT_EQ(call("cancelFFmpeg"), Value(true));
}

TEST_F(FFmpegChannel, BadArgumentsAndAMissingExecutableAnswerFalse)
{
    // No arguments, a bare string, a map without the command and a command that is not text: each
    // is answered with false, not with an error.
    for (const Value& arguments : {Value(), Value("-i x"), Value(ValueMap{}), Value(ValueMap{{"command", 3}})}) {
        SCOPED_TRACE(arguments.debugString().toStdString());
        EXPECT_EQ(call("executeFFmpeg", arguments), Value(false));
    }
    EXPECT_FALSE(plugin().isRecording());

    // Changed after the plugin was registered, so the new path has to be picked up at the next
    // start.
    QSettings().setValue(host::FFmpegPlugin::kExecutableSetting, dir.filePath("missing/ffmpeg"));
    EXPECT_EQ(execute("-version"), Value(false));
    EXPECT_FALSE(plugin().isRecording());
    EXPECT_EQ(call("cancelFFmpeg"), Value(false));
    // The script would have left this file had any of the calls above run it.
    EXPECT_FALSE(QFile::exists(file("starts")));

    // Invoked directly, because call() treats anything but success as a failure.
    EXPECT_TRUE(runTask(channel.invoke("probe")).isNotImplemented());
}

TEST(FFmpegPlugin, DefaultsToTheFixedPath)
{
    QSettings().remove(host::FFmpegPlugin::kExecutableSetting);
    EXPECT_EQ(host::FFmpegPlugin::executablePath(), "/usr/local/bin/ffmpeg");
}

// The client's start-up: "initialize", then the search for an executable.
TEST(FFmpegService, StartUp)
{
    QTemporaryDir dir;
    const QString homebrew = dir.filePath("opt/homebrew/bin/ffmpeg");
    const QString local = dir.filePath("opt/local/bin/ffmpeg");
    QDir().mkpath(dir.filePath("opt/homebrew/bin"));
    QDir().mkpath(dir.filePath("opt/local/bin"));
    const QStringList candidates{dir.filePath("usr/local/bin/ffmpeg"), dir.filePath("usr/bin/ffmpeg"), homebrew, local};
    // Both scripts log next to themselves, which shows later whether they ran. The blanks around
    // the path must be trimmed by the service.
    writeScript(dir.filePath("which-found"), "echo ran >> \"$0.log\"\necho '  /somewhere/ffmpeg  '\n");
    writeScript(dir.filePath("which-none"), "echo ran >> \"$0.log\"\nexit 1\n");

    enum class Host { answersTrue, answersFalse, fails, lacksMethod };
    // The path and the initialized flag are independent. When the host answers false, the flag
    // stays false though a path is found; when it fails or lacks the method, the flag is true
    // though there is no path.
    const struct {
        const char* name;
        QStringList existing;
        const char* which;
        Host host;
        std::optional<QString> path;
        bool whichRuns;
        bool initialized;
        const char* log;
    } cases[] = {
        {"third candidate", {homebrew, local}, "which-found", Host::answersTrue, homebrew, false, true,
         "Found FFmpeg at: "},
        {"which finds it", {}, "which-found", Host::answersFalse, QString("/somewhere/ffmpeg"), true, false,
         "Found FFmpeg using which: /somewhere/ffmpeg"},
        {"nowhere", {}, "which-none", Host::fails, std::nullopt, true, true,
         "Failed to initialize FFmpegService: no ffmpeg here"},
        {"which missing", {}, "no-such-which", Host::lacksMethod, std::nullopt, false, true,
         "FFmpeg plugin not available: not implemented"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so files from an earlier case would be found again.
        for (const QString& path : candidates)
            QFile::remove(path);
        for (const QString& path : c.existing) {
            QFile f(path);
            // Opening creates an empty file without execute permission, so existence alone must be
            // enough for a candidate.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        QFile::remove(dir.filePath(QString::fromLatin1(c.which) + ".log"));

        channel::Messenger messenger;
        test::FakeHost host(QString::fromLatin1(app::FFmpegService::kChannel), messenger);
        if (c.host == Host::answersTrue)
            host.reply("initialize", true);
        else if (c.host == Host::answersFalse)
            host.reply("initialize", false);
        else if (c.host == Host::fails)
            host.fail("initialize", "FFMPEG_ERROR", "no ffmpeg here");

        // The host's replies and this capture must be in place before the service exists, as its
        // constructor sets off the start-up.
        test::LogCapture log;
        app::FFmpegService service({candidates, dir.filePath(QString::fromLatin1(c.which))}, messenger);
        ASSERT_TRUE(waitUntil([&] { return service.isStartupFinished(); }, 10000));
        EXPECT_EQ(host.count("initialize"), 1);
        // With both the third and the fourth candidate present, the third must win: the order of
        // the list decides.
        EXPECT_EQ(service.ffmpegPath(), c.path);
        EXPECT_EQ(service.isInitialized(), c.initialized);
        EXPECT_EQ(QFile::exists(dir.filePath(QString::fromLatin1(c.which) + ".log")), c.whichRuns);
        EXPECT_TRUE(log.containsPrefix(QString::fromLatin1(c.log))) << log.lines().join('\n').toStdString();
        // A program that cannot be started is logged separately from one that runs and finds
        // nothing.
        if (QString::fromLatin1(c.which) == "no-such-which")
            EXPECT_TRUE(log.containsPrefix("Error finding FFmpeg path: "));
    }
}
