/*
 * Drives the dashboard's copy and save of a recorded video, and the view that plays it, against a
 * host clipboard and a save dialog whose answers the tests set. A test puts a file in a temporary
 * folder, makes it the current recording through show(), runs a handler to completion, then checks
 * the notice, the log and what reached the clipboard or the disk. Copy and save tests get by with
 * arbitrary bytes, because those paths are not expected to decode anything. The player tests
 * encode real clips with ffmpeg and wait for loading, which finishes some time after show()
 * returns.
 */
#include "support/log_capture.h"
#include "recording_fixture.h"

#include "features/dashboard/widgets/captured_video_display.h"
#include "features/dashboard/widgets/content_area.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace kestrum;
using namespace kestrum::app;
using test::LogCapture;
using test::runTask;
using test::waitUntil;

namespace {

// A file that cannot be opened reads as empty, so comparing with non-empty bytes also fails when
// the file was never written.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class VideoResult : public test::RecordingFixture {
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        start();
        ASSERT_TRUE(dir.isValid());
    }
    // Sets the length without writing any data, which is enough where only the size matters.
    QString fileOfSize(const QString& name, qint64 size)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return file.fileName();
    }
    // Each call reuses the name shown.mp4 and replaces the earlier content. The file is closed on
    // return, so the bytes are on disk before a handler reads them.
    QString videoWithBytes(const QByteArray& bytes)
    {
        QFile file(dir.filePath("shown.mp4"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // Notices are cleared last, so a following noticeText() reports what the next action raised
    // and nothing left from before.
    void show(const QString& path)
    {
        state().recordedVideoPath = path;
        dashboard().rebuild();
        notices().removeAll();
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(VideoResult, CopyPutsFilesUpTo200MiBOnTheClipboard)
{
    struct Case {
        qint64 size;
        bool sentToHost;
        const char* notice;
        const char* logged;
    };
    // The limit is inclusive: exactly kCopyLimitBytes is sent, one byte more is refused. Both
    // sizes print as 200.00MB, since a single byte vanishes in two decimals. 150LL << 20 is
    // 157286400 bytes, shown as 150.00MB.
    const Case cases[] = {
        {150LL << 20, true, "Video copied to clipboard", "DashboardVideoHandler: Video file copied to clipboard (150.00MB)"},
        {DashboardVideoHandler::kCopyLimitBytes, true, "Video copied to clipboard",
         "DashboardVideoHandler: Video file copied to clipboard (200.00MB)"},
        {DashboardVideoHandler::kCopyLimitBytes + 1, false, "Failed to copy video",
         "DashboardVideoHandler: Video file too large (200.00MB), exceeds 200MB limit"},
        {250LL << 20, false, "Failed to copy video",
         "DashboardVideoHandler: Video file too large (250.00MB), exceeds 200MB limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QString path = fileOfSize(QStringLiteral("clip_%1.mp4").arg(c.size), c.size);
        show(path);
        // The counts below are 0 or 1 per case, so calls made by the previous case must not carry
        // over.
        clipboard.clear();
        LogCapture log;
        runTask(dashboard()._handleCopy());
        EXPECT_EQ(clipboard.count("copyVideoToClipboard"), c.sentToHost ? 1 : 0);
        if (c.sentToHost) {
            EXPECT_EQ(clipboard.lastArguments("copyVideoToClipboard").map().value("filePath").toString(), path);
        }
        EXPECT_EQ(noticeText(), c.notice);
        EXPECT_TRUE(log.contains(c.logged)) << log.lines().join('\n').toStdString();
        // Removing each file keeps at most one of these large files on disk.
        QFile::remove(path);
    }
}

// The notice is the same as for a file over the limit; only the log line tells the two failures
// apart.
TEST_F(VideoResult, ACopyTheHostRefusesFails)
{
    clipboard.fail("copyVideoToClipboard", "COPY_FAILED", "no clipboard");
    show(videoWithBytes("video"));
    LogCapture log;
    runTask(dashboard()._handleCopy());
    EXPECT_EQ(noticeText(), "Failed to copy video");
    EXPECT_TRUE(log.contains("DashboardVideoHandler: Failed to copy video to clipboard"));
}

TEST_F(VideoResult, SaveCopiesTheRecordingWhereTheUserChose)
{
    const QByteArray bytes("the recording's bytes");
    const QString shown = videoWithBytes(bytes);
    struct Case {
        const char* answer;
        const char* saved;
    };
    // The extension is added unless the name already ends in .mp4 in any letter case. Another
    // extension is kept and extended, so movie.mov becomes movie.mov.mp4.
    const Case cases[] = {
        {"out/plain", "out/plain.mp4"},
        {"out/kept.mp4", "out/kept.mp4"},
        {"out/upper.MP4", "out/upper.MP4"},
        {"out/mixed.Mp4", "out/mixed.Mp4"},
        {"out/movie.mov", "out/movie.mov.mp4"},
    };
    QDir(dir.path()).mkpath("out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        show(shown);
        saveDialog->answer = dir.filePath(c.answer);
        saveDialog->requests.clear();
        LogCapture log;
        runTask(dashboard()._handleSave());
        const QString saved = dir.filePath(c.saved);
        EXPECT_EQ(contentsOf(saved), bytes);
        EXPECT_EQ(noticeText(), "Video saved\n" + QFileInfo(saved).fileName());
        EXPECT_TRUE(log.contains("DashboardVideoHandler: Video saved to: " + saved));
        // Must stop the test on failure, because front() on an empty list is undefined.
        ASSERT_EQ(saveDialog->requests.size(), 1u);
        const VideoSaveRequest& asked = saveDialog->requests.front();
        EXPECT_EQ(asked.title, "Save Recording");
        // Anchored at both ends: the suggestion is the prefix, exactly thirteen digits and the
        // extension, with nothing around them.
        EXPECT_TRUE(asked.suggestedName.contains(QRegularExpression("^recording_\\d{13}\\.mp4$")))
            << asked.suggestedName.toStdString();
        EXPECT_EQ(asked.initialFolder, runTask(FilePathService::instance().getRecordingSavePath()));
        EXPECT_EQ(asked.extension, "mp4");
    }
    EXPECT_EQ(contentsOf(shown), bytes) << "the recording stays where it is";
    // Five answers give five different names, so five entries are expected. Hidden files are
    // listed too, so a leftover temporary file with a leading dot would raise the count.
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden).size(), 5) << "no partial files";
}

// Opening link.mp4 for plain writing would follow the link and overwrite victim.txt. The save has
// to put a new file in the link's place instead.
TEST_F(VideoResult, SavingOverALinkReplacesTheLinkNotItsTarget)
{
    const QString shown = videoWithBytes("new recording");
    const QString victim = dir.filePath("victim.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QString link = dir.filePath("link.mp4");
    ASSERT_TRUE(QFile::link(victim, link));
    show(shown);
    saveDialog->answer = link;
    runTask(dashboard()._handleSave());
    EXPECT_EQ(contentsOf(victim), "keep me");
    // Needed beside the content check, because reading link.mp4 would also follow a link that was
    // still there.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentsOf(link), "new recording");
}

TEST_F(VideoResult, CancelOrAMissingFileSavesNothing)
{
    const QString shown = videoWithBytes("x");
    show(shown);
    // An empty answer stands for the user cancelling the dialog, which is reported with the same
    // notice as a failed save.
    saveDialog->answer.reset();
    {
        LogCapture log;
        runTask(dashboard()._handleSave());
        EXPECT_EQ(noticeText(), "Failed to save video");
        EXPECT_TRUE(log.contains("DashboardVideoHandler: Save video dialog was canceled"));
    }

    // Deleted behind the application's back: save and copy both fail.
    QFile::remove(shown);
    // A usable answer is set on purpose: if the dialog were asked after all, never.mp4 could
    // appear and the last check would catch it.
    saveDialog->answer = dir.filePath("never.mp4");
    saveDialog->requests.clear();
    clipboard.clear();
    LogCapture log;
    runTask(dashboard()._handleSave());
    EXPECT_EQ(noticeText(), "Failed to save video");
    // The source is checked before the dialog opens, so the user is not asked for a place to save
    // a file that is gone.
    EXPECT_TRUE(saveDialog->requests.empty());
    EXPECT_TRUE(log.contains("DashboardVideoHandler: Source video file not found"));
    // Without this the save's notice could still be there when the copy's is read.
    notices().removeAll();
    runTask(dashboard()._handleCopy());
    EXPECT_EQ(noticeText(), "Failed to copy video");
    EXPECT_EQ(clipboard.count("copyVideoToClipboard"), 0);
    EXPECT_TRUE(log.contains("DashboardVideoHandler: Video file not found"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("never.mp4")));
}

// ---- the player ----

class Player : public VideoResult {
protected:
    // Encodes one second of a test picture at 10 frames per second and needs ffmpeg with libx264
    // on the path. Width and height, given as "320x180", must be even, because yuv420p stores
    // colour at half resolution both ways.
    QString makeVideo(const QString& name, const QString& size)
    {
        const QString path = dir.filePath(name);
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=10", "-t",
                                "1", "-pix_fmt", "yuv420p", "-c:v", "libx264", path});
        EXPECT_TRUE(ffmpeg.waitForFinished(60000));
        EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        return path;
    }
    // Null when the dashboard shows no video, as after the recorded path is reset and the
    // dashboard rebuilt.
    CapturedVideoDisplay* display() { return dashboard().contentArea()->videoView(); }
};

TEST_F(Player, ShowsASpinnerThenThePausedVideoInItsBox)
{
    const QString wide = makeVideo("wide.mp4", "320x180");
    show(wide);
    CapturedVideoDisplay* view = display();
    ASSERT_NE(view, nullptr);
    // Checked before any waiting, while the video is still loading: no box and no play button yet.
    EXPECT_FALSE(view->isInitialized());
    EXPECT_TRUE(view->videoRect().isEmpty());
    EXPECT_FALSE(view->playOverlayButton()->isVisible());

    ASSERT_TRUE(waitUntil([&] { return view->isInitialized(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return !view->currentFrame().isNull(); }, 20000)) << "the first frame shows";
    EXPECT_FALSE(view->isPlaying());
    EXPECT_NE(view->player()->playbackState(), QMediaPlayer::PlayingState);

    const QRect box = view->videoRect();
    const QSize window = view->window()->size();
    EXPECT_LE(box.width(), window.width() * 0.8 + 1);
    EXPECT_LE(box.height(), window.height() * 0.7 + 1);
    // With the two limits above this makes the box the largest that fits, as one side must reach
    // its limit. In a 1000x800 window the limits are 800 and 560; a 16:9 video takes 800x450, so
    // the width decides. The spare pixel allows for rounding.
    EXPECT_TRUE(box.width() >= window.width() * 0.8 - 1 || box.height() >= window.height() * 0.7 - 1);
    EXPECT_NEAR(double(box.width()) / box.height(), 16.0 / 9.0, 0.02);
    EXPECT_LE((box.center() - view->rect().center()).manhattanLength(), 1);

    QAbstractButton* play = view->playOverlayButton();
    QAbstractButton* control = view->controlButton();
    EXPECT_TRUE(play->isVisible());
    EXPECT_EQ(play->size(), QSize(64, 64));
    EXPECT_LE((play->geometry().center() - box.center()).manhattanLength(), 2);
    EXPECT_TRUE(control->isVisible());
    EXPECT_EQ(control->geometry().bottom(), box.bottom() - 16);
    EXPECT_EQ(play->accessibleName(), "Play");
    EXPECT_EQ(control->accessibleName(), "Play");

    // Both buttons toggle playback.
    play->click();
    EXPECT_TRUE(view->isPlaying());
    EXPECT_FALSE(play->isVisible());
    EXPECT_EQ(control->accessibleName(), "Pause");
    // isPlaying() changes with the click itself, while the media player may reach its playing
    // state later, so that one is waited for.
    EXPECT_TRUE(waitUntil([&] { return view->player()->playbackState() == QMediaPlayer::PlayingState; }));
    control->click();
    EXPECT_FALSE(view->isPlaying());
    EXPECT_TRUE(play->isVisible());
    EXPECT_EQ(view->player()->playbackState(), QMediaPlayer::PausedState);
    // The overlay button is hidden during playback, so the control button has to work in both
    // directions by itself.
    control->click();
    EXPECT_TRUE(view->isPlaying());
    control->click();
    EXPECT_FALSE(view->isPlaying());
}

TEST_F(Player, ANewRecordingReloadsThePlayer)
{
    show(makeVideo("first.mp4", "320x180"));
    CapturedVideoDisplay* view = display();
    ASSERT_TRUE(waitUntil([&] { return view->isInitialized(); }, 20000));
    // The first video is left playing, so the later isPlaying() check shows that a new recording
    // stops playback.
    view->playOverlayButton()->click();
    // Kept only to compare addresses; it must not be dereferenced once the next recording is
    // shown.
    const QMediaPlayer* first = view->player();

    const QString square = makeVideo("square.mp4", "200x200");
    show(square);
    // The view is reused while its player is replaced, so pointers to the player do not outlive a
    // change of recording.
    EXPECT_EQ(display(), view);
    EXPECT_NE(view->player(), first);
    EXPECT_FALSE(view->isInitialized());
    EXPECT_FALSE(view->isPlaying());
    EXPECT_EQ(view->player()->source().toLocalFile(), square);
    ASSERT_TRUE(waitUntil([&] { return view->isInitialized() && !view->currentFrame().isNull(); }, 20000));
    const QRect box = view->videoRect();
    EXPECT_NEAR(double(box.width()) / box.height(), 1.0, 0.02);
    EXPECT_LE(box.height(), view->window()->height() * 0.7 + 1);

    // The player goes with the view.
    state().recordedVideoPath.reset();
    dashboard().rebuild();
    // From here on view must not be used, since the dashboard no longer holds a video view.
    EXPECT_EQ(display(), nullptr);
}

TEST_F(Player, AFileThatCannotBePlayedKeepsTheSpinner)
{
    // Capturing starts before show(), so an error logged during loading is not missed.
    LogCapture log;
    show(videoWithBytes(QByteArray(2048, 'v')));
    // A video still loading looks the same as a failed one, so the checks below mean something
    // only after the error was logged.
    ASSERT_TRUE(waitUntil([&] { return log.countContaining("Error initializing video: ") > 0; }, 20000));
    EXPECT_FALSE(display()->isInitialized());
    EXPECT_FALSE(display()->playOverlayButton()->isVisible());
}
