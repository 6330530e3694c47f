// What becomes of a recording when the kestrum binary on the X rig ends
// otherwise than by its stop button: asked to quit (a termination signal, the
// quit command), or killed; and what the next start does with what was left.

#include "support/qt_wait.h"
#include "support/rig/kestrum_session.h"
#include "support/rig/overlay_probe.h"
#include "support/rig/rig_screens.h"
#include "support/rig/x11_rig.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace kestrum;
namespace rig = kestrum::test::rig;
using test::KestrumProcess;
using test::KestrumSession;

namespace {

// How long a quit may take before the test gives up on it: far above what a
// stop needs, only there so that a hang fails instead of blocking.
constexpr int kQuitLimitMs = 60000;

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files below folder (at any depth), by path.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// What ffprobe reads of the first video stream ("codec_name", "duration").
QMap<QString, QString> probeVideo(const QString& path)
{
    QByteArray out;
    rig::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name:format=duration",
                         "-of", "default=noprint_wrappers=1", path},
             &out);
    QMap<QString, QString> values;
    for (const QByteArray& line : out.split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            values.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)).trimmed());
    }
    return values;
}

// A finished recording: H.264 that plays for a while, a plain MP4 (no fragments).
void expectFinishedRecording(const QString& path)
{
    SCOPED_TRACE(path.toStdString());
    const QMap<QString, QString> video = probeVideo(path);
    EXPECT_EQ(video.value("codec_name"), "h264");
    EXPECT_GT(video.value("duration").toDouble(), 0.5);
    EXPECT_FALSE(contentsOf(path).contains("moof"));
}

class RecordingLifeOnRig : public ::testing::Test {
protected:
    // No countdown, no sound; automatic saving into HOME/Saved when asked.
    static void prepare(KestrumSession& session, bool autoSave)
    {
        session.setPreference("countdown_time", 0);
        session.setPreference("record_system_audio", false);
        session.setPreference("record_mic_audio", false);
        session.setPreference("auto_save_recording", autoSave);
        QDir(session.home()).mkpath("Saved");
        session.setPreference("recording_save_path", savedFolder(session));
    }
    static QString savedFolder(const KestrumSession& session) { return session.home() + "/Saved"; }
    // Where recordings go without automatic saving (this home has no XDG
    // folders of its own).
    static QString defaultFolder(const KestrumSession& session) { return session.home() + "/Downloads/Kestrum"; }

    // Starts the instance in the background, once it has looked for what
    // earlier runs left.
    static KestrumProcess& startInstance(KestrumSession& session)
    {
        KestrumProcess& instance = session.start({"--no-window"});
        EXPECT_TRUE(instance.waitForLine("Recordings left by earlier runs in ", rig::kTimeoutMs));
        return instance;
    }

    // Records the Top monitor through the command line until the file holds a
    // few fragments; the path of the file being written.
    static QString startRecording(KestrumSession& session, KestrumProcess& instance)
    {
        instance.forgetLog();
        KestrumProcess& record = session.start({"record", "display"});
        EXPECT_TRUE(test::waitForAppOverlays(3));
        rig::click(rig::screen("Top").nativeGeometry.topLeft() + QPoint(640, 700));
        EXPECT_TRUE(record.waitFinished());
        EXPECT_EQ(record.exitCode(), 0) << record.standardError().toStdString();
        EXPECT_TRUE(test::waitForAppOverlaysGone());
        EXPECT_TRUE(instance.waitForLine("Started recording to: ", rig::kTimeoutMs));
        const QString path = instance.captured("Started recording to: (.*)$");
        EXPECT_TRUE(test::waitUntil([&] { return contentsOf(path).count("moof") >= 2; }, 2 * rig::kTimeoutMs));
        return path;
    }
};

}  // namespace

// SIGTERM (logout), SIGINT (Ctrl+C), SIGHUP (the terminal gone) and the quit
// command end a running recording like the stop button: saved in the
// automatic-saving folder, else finished and kept in the temporary folder,
// which the next start recovers. The process then exits normally.
TEST_F(RecordingLifeOnRig, AQuitDuringARecordingFinishesItLikeStop)
{
    struct Case {
        const char* name;
        int signal;  // 0: the quit command
        bool autoSave;
    };
    const Case cases[] = {
        {"SIGTERM, saved", SIGTERM, true},
        {"SIGINT, kept", SIGINT, false},
        {"SIGHUP, saved", SIGHUP, true},
        {"quit command, kept", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KestrumSession session;
        prepare(session, c.autoSave);
        KestrumProcess& instance = startInstance(session);
        const QString written = startRecording(session, instance);
        ASSERT_FALSE(written.isEmpty());

        QElapsedTimer quitting;
        quitting.start();
        if (c.signal != 0) {
            ::kill(pid_t(instance.processId()), c.signal);
        } else {
            KestrumProcess& quit = session.start({"quit"});
            ASSERT_TRUE(quit.waitFinished(kQuitLimitMs));
            EXPECT_EQ(quit.exitCode(), 0) << quit.standardError().toStdString();
        }
        ASSERT_TRUE(instance.waitFinished(kQuitLimitMs));
        std::fprintf(stderr, "[%s] exited %lld ms after the request\n", c.name,
                     static_cast<long long>(quitting.elapsed()));
        EXPECT_EQ(instance.exitCode(), 0);
        EXPECT_TRUE(instance.logged("Stopping the recording before quitting"));

        const QStringList saved = filesBelow(savedFolder(session));
        const QStringList temporary = filesBelow(session.recordingTempFolder());
        if (c.autoSave) {
            ASSERT_EQ(saved.size(), 1) << saved.join(", ").toStdString();
            expectFinishedRecording(saved.front());
            EXPECT_TRUE(temporary.isEmpty()) << temporary.join(", ").toStdString();
            continue;
        }
        EXPECT_TRUE(saved.isEmpty());
        ASSERT_EQ(temporary, QStringList{written});
        expectFinishedRecording(written);

        // Never saved: the next start moves it to the recordings folder and says so.
        KestrumProcess& next = startInstance(session);
        ASSERT_TRUE(next.waitForLine("NoticeBar: warning notice: Recovered recordings", rig::kTimeoutMs));
        const QStringList recovered = filesBelow(defaultFolder(session));
        ASSERT_EQ(recovered.size(), 1);
        EXPECT_TRUE(next.logged("Recovered the recording " + written + " to " + recovered.front()));
        EXPECT_TRUE(next.logged(QFileInfo(recovered.front()).fileName()));
        expectFinishedRecording(recovered.front());
        EXPECT_TRUE(filesBelow(session.recordingTempFolder()).isEmpty());
    }
}

// A display server of the test's own, one screen, for a Kestrum that loses it.
class PrivateDisplay {
public:
    PrivateDisplay()
    {
        for (int number = 170; number < 250 && name_.isEmpty(); ++number) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            server_.start("Xvfb", {QStringLiteral(":%1").arg(number), "-screen", "0", "1280x720x24", "-nolisten",
                                   "tcp", "-noreset"});
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (server_.waitForStarted() &&
                test::waitUntil([&] { return QFileInfo::exists(socket) || server_.state() == QProcess::NotRunning; },
                                rig::kTimeoutMs) &&
                server_.state() == QProcess::Running)
                name_ = QStringLiteral(":%1").arg(number);
        }
    }
    ~PrivateDisplay() { lose(); }
    const QString& name() const { return name_; }
    void lose()
    {
        server_.kill();
        server_.waitForFinished();
    }
    // Runs an X client on it; its exit code.
    int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", name_);
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        process.waitForFinished(rig::kTimeoutMs);
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private:
    QProcess server_;
    QString name_;
};

// The display connection lost (the X server gone at logout) ends the process
// at once; what was recorded is on disk up to the last second, and the next
// start recovers it.
TEST_F(RecordingLifeOnRig, ARecordingWhoseDisplayIsLostIsRecoveredAtTheNextStart)
{
    PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    KestrumSession session;
    prepare(session, false);
    session.setVariable("DISPLAY", display.name());
    KestrumProcess& lost = startInstance(session);
    KestrumProcess& record = session.start({"record", "display"});
    // The pick: a click on the one screen once an overlay shows.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QByteArray windows;
            display.run("xdotool", {"search", "--onlyvisible", "--name", "Overlay"}, &windows);
            return !windows.trimmed().isEmpty();
        },
        rig::kTimeoutMs));
    ASSERT_EQ(display.run("xdotool", {"mousemove", "600", "400", "click", "1"}), 0);
    ASSERT_TRUE(record.waitFinished());
    ASSERT_EQ(record.exitCode(), 0) << record.standardError().toStdString();
    ASSERT_TRUE(lost.waitForLine("Started recording to: ", rig::kTimeoutMs));
    const QString fragment = lost.captured("Started recording to: (.*)$");
    ASSERT_TRUE(test::waitUntil([&] { return contentsOf(fragment).count("moof") >= 2; }, 2 * rig::kTimeoutMs));

    display.lose();
    ASSERT_TRUE(lost.waitFinished(kQuitLimitMs));
    ASSERT_TRUE(QFileInfo::exists(fragment));

    session.setVariable("DISPLAY", qEnvironmentVariable("DISPLAY"));
    KestrumProcess& next = startInstance(session);
    ASSERT_TRUE(next.waitForLine("NoticeBar: warning notice: Recovered recordings", rig::kTimeoutMs));
    const QStringList recovered = filesBelow(defaultFolder(session));
    ASSERT_EQ(recovered.size(), 1);
    expectFinishedRecording(recovered.front());
    EXPECT_FALSE(QFileInfo::exists(fragment));
}

// A killed recording leaves its fragments; the next start finishes them into
// a plain MP4 in the recordings folder and names it in a notice. A file that
// cannot be read stays where it is, named in the log. The recording another
// running Kestrum writes into the same temporary folder (one runs per
// display) is left alone.
TEST_F(RecordingLifeOnRig, TheNextStartRecoversWhatAKilledRunLeft)
{
    KestrumSession session;
    prepare(session, false);
    const QString temporary = session.recordingTempFolder();

    // Another Kestrum (its own instance, as on another display) records into
    // the same temporary folder.
    KestrumSession other;
    prepare(other, false);
    other.setVariable("TMPDIR", session.home() + "/tmp");
    KestrumProcess& otherInstance = startInstance(other);
    const QString othersRecording = startRecording(other, otherInstance);
    ASSERT_TRUE(othersRecording.startsWith(temporary + "/session-")) << othersRecording.toStdString();

    KestrumProcess& killed = startInstance(session);
    const QString fragment = startRecording(session, killed);
    ASSERT_FALSE(fragment.isEmpty());
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitFinished());
    ASSERT_TRUE(contentsOf(fragment).contains("moof"));

    // What an earlier version left loose in the folder, and a file of nonsense.
    const QString loose = temporary + "/screen_recording_loose.mp4";
    ASSERT_TRUE(QFile::copy(fragment, loose));
    {
        // Left there a while ago: a loose file still changing may be another
        // version's recording in progress.
        QFile file(loose);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QDir(temporary).mkpath("session-broken"));
    const QString unreadable = temporary + "/session-broken/screen_recording_broken.mp4";
    {
        QFile file(unreadable);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'x'));
    }

    KestrumProcess& next = startInstance(session);
    ASSERT_TRUE(next.waitForLine("NoticeBar: warning notice: Recovered recordings", rig::kTimeoutMs));
    const QStringList recovered = filesBelow(defaultFolder(session));
    ASSERT_EQ(recovered.size(), 2) << recovered.join(", ").toStdString();
    for (const QString& path : recovered) {
        expectFinishedRecording(path);
        EXPECT_TRUE(next.logged(QFileInfo(path).fileName()));
    }
    EXPECT_TRUE(next.logged("Cannot recover the recording " + unreadable + " (kept there): "));
    EXPECT_TRUE(next.logged("screen_recording_broken.mp4"));
    EXPECT_EQ(contentsOf(unreadable), QByteArray(5000, 'x'));
    EXPECT_FALSE(QFileInfo::exists(fragment));
    EXPECT_FALSE(QFileInfo::exists(loose));

    // The other recording was not touched and stops as usual.
    EXPECT_TRUE(QFileInfo::exists(othersRecording));
    EXPECT_TRUE(filesBelow(defaultFolder(other)).isEmpty());
    KestrumProcess& stop = other.start({"stop"});
    ASSERT_TRUE(stop.waitFinished(kQuitLimitMs));
    EXPECT_EQ(stop.exitCode(), 0) << stop.standardError().toStdString();
    EXPECT_EQ(QString::fromLocal8Bit(stop.standardOutput()).trimmed(), othersRecording);
    expectFinishedRecording(othersRecording);
}
