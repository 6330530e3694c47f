#include "support/log_capture.h"
#include "recording_fixture.h"

#include "features/dashboard/widgets/captured_video_display.h"
#include "features/dashboard/widgets/content_area.h"

#include "core/services/preference_keys.h"
#include "core/theme/theme_manager.h"
#include "core/widgets/icon_text_button.h"
#include "features/dashboard/handlers/dashboard_video_handler.h"
#include "features/dashboard/toolbar/dashboard_toolbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QSettings>
#include <QDir>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QProcess>
#include <QLabel>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

using namespace kestrum;
using namespace kestrum::app;
using test::LogCapture;
using test::runTask;
using test::waitUntil;

namespace {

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
    QString fileOfSize(const QString& name, qint64 size)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return file.fileName();
    }
    QString videoWithBytes(const QByteArray& bytes)
    {
        QFile file(dir.filePath("shown.mp4"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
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
        clipboard.clear();
        LogCapture log;
        runTask(dashboard()._handleCopy());
        EXPECT_EQ(clipboard.count("copyVideoToClipboard"), c.sentToHost ? 1 : 0);
        if (c.sentToHost) {
            EXPECT_EQ(clipboard.lastArguments("copyVideoToClipboard").map().value("filePath").toString(), path);
        }
        EXPECT_EQ(noticeText(), c.notice);
        EXPECT_TRUE(log.contains(c.logged)) << log.lines().join('\n').toStdString();
        QFile::remove(path);
    }
}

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
        ASSERT_EQ(saveDialog->requests.size(), 1u);
        const VideoSaveRequest& asked = saveDialog->requests.front();
        EXPECT_EQ(asked.title, "Save Recording");
        EXPECT_TRUE(asked.suggestedName.contains(QRegularExpression("^recording_\\d{13}\\.mp4$")))
            << asked.suggestedName.toStdString();
        // The first panel opens in the recording folder, every later one where the last save went.
        EXPECT_EQ(asked.initialFolder, &c == cases ? runTask(FilePathService::instance().getRecordingSavePath())
                                                   : dir.filePath("out"));
        EXPECT_EQ(asked.extension, "mp4");
    }
    EXPECT_EQ(contentsOf(shown), bytes) << "the recording stays where it is";
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden).size(), 5) << "no partial files";
    EXPECT_EQ(QSettings().value(prefs::lastRecordingSaveFolder).toString(), dir.filePath("out"));

    // A remembered folder that is gone since: the recording folder again.
    QDir(dir.filePath("out")).removeRecursively();
    saveDialog->answer.reset();
    saveDialog->requests.clear();
    show(shown);
    runTask(dashboard()._handleSave());
    ASSERT_EQ(saveDialog->requests.size(), 1u);
    EXPECT_EQ(saveDialog->requests.front().initialFolder,
              runTask(FilePathService::instance().getRecordingSavePath()));
}

TEST_F(VideoResult, TheSavePanelFollowsTheThemeAndLanguageOfTheWindow)
{
    app->setThemeMode(ThemeMode::dark);
    app->setLocale(AppLocale::zhCN());
    ASSERT_TRUE(waitUntil([&] { return app->appLocale() == AppLocale::zhCN(); }));
    ASSERT_TRUE(waitUntil([&] { return app->themeData() == ThemeManager::themeFor(ThemeMode::dark, ThemeManager::systemBrightness()); }));
    QApplication::setActiveWindow(app.get());
    dashboard().toolbar()->mainButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == dashboard().toolbar()->mainButton(); }));

    VideoSaveRequest request;
    request.title = QString::fromUtf8("保存录屏");
    request.suggestedName = "recording_1.mp4";
    request.initialFolder = dir.path();
    request.extension = "mp4";
    bool answered = false;
    auto asking = [&]() -> QCoro::Task<> {
        co_await DashboardVideoHandler::fileDialog()(request);
        answered = true;
    };
    auto running = asking();
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                panel = d;
        return panel != nullptr;
    }));
    EXPECT_EQ(panel->palette().color(QPalette::Window), app->palette().color(QPalette::Window));
    EXPECT_EQ(panel->palette().color(QPalette::WindowText), app->palette().color(QPalette::WindowText));
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QString::fromUtf8("保存"));
    EXPECT_EQ(panel->labelText(QFileDialog::Reject), QString::fromUtf8("取消"));
    EXPECT_EQ(panel->directory().absolutePath(), QDir(dir.path()).absolutePath());
    panel->reject();
    EXPECT_TRUE(waitUntil([&] { return answered; }));
}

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
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentsOf(link), "new recording");
}

TEST_F(VideoResult, CancelOrAMissingFileSavesNothing)
{
    const QString shown = videoWithBytes("x");
    show(shown);
    saveDialog->answer.reset();
    {
        LogCapture log;
        runTask(dashboard()._handleSave());
        EXPECT_EQ(noticeText(), "Failed to save video");
        EXPECT_TRUE(log.contains("DashboardVideoHandler: Save video dialog was canceled"));
    }

    // Deleted behind the application's back: save and copy both fail.
    QFile::remove(shown);
    saveDialog->answer = dir.filePath("never.mp4");
    saveDialog->requests.clear();
    clipboard.clear();
    LogCapture log;
    runTask(dashboard()._handleSave());
    EXPECT_EQ(noticeText(), "Failed to save video");
    EXPECT_TRUE(saveDialog->requests.empty());
    EXPECT_TRUE(log.contains("DashboardVideoHandler: Source video file not found"));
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
    QString makeVideo(const QString& name, const QString& size, int seconds = 1)
    {
        const QString path = dir.filePath(name);
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=10", "-t",
                                QString::number(seconds), "-pix_fmt", "yuv420p", "-c:v", "libx264", path});
        EXPECT_TRUE(ffmpeg.waitForFinished(60000));
        EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        return path;
    }
    CapturedVideoDisplay* display() { return dashboard().contentArea()->videoView(); }
};

TEST_F(Player, ShowsTheVideoAtItsOwnSizeOrScaledDownWithItsControlsBelowIt)
{
    // The fixture's window is 1000 x 700: room for 800 x 490 at most.
    const struct {
        const char* size;
        QSize shown;
    } cases[] = {
        {"320x180", {320, 180}},    // smaller: its own size, never scaled up
        {"200x200", {200, 200}},
        {"1600x1200", {653, 490}},  // larger: scaled down to the height, 4:3 kept
        {"1920x400", {800, 167}},   // wider: scaled down to the width
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        show(makeVideo(QString("video-%1.mp4").arg(c.size), c.size));
        CapturedVideoDisplay* view = display();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(waitUntil([&] { return view->isInitialized() && !view->currentFrame().isNull(); }, 20000));
        EXPECT_FALSE(view->isPlaying());
        const QRect box = view->videoRect();
        EXPECT_LE(std::abs(box.width() - c.shown.width()), 1) << box.width();
        EXPECT_LE(std::abs(box.height() - c.shown.height()), 1) << box.height();
        EXPECT_EQ(box.center().x(), view->rect().center().x());

        // No control covers the picture; all of them sit under it, in the view.
        QAbstractButton* play = view->controlButton();
        for (QWidget* control : {static_cast<QWidget*>(play), static_cast<QWidget*>(view->seekBar()),
                                 static_cast<QWidget*>(view->positionLabel()),
                                 static_cast<QWidget*>(view->durationLabel())}) {
            EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
            EXPECT_FALSE(control->geometry().intersects(box)) << control->objectName().toStdString();
            EXPECT_GT(control->geometry().top(), box.bottom()) << control->objectName().toStdString();
            EXPECT_TRUE(view->rect().contains(control->geometry())) << control->objectName().toStdString();
        }
        EXPECT_EQ(play->accessibleName(), "Play");
        EXPECT_EQ(view->seekBar()->accessibleName(), "Position");
        EXPECT_EQ(view->positionLabel()->text(), "0:00");
        EXPECT_EQ(view->durationLabel()->text(), "0:01");
    }
}

TEST_F(Player, TheSeekBarFollowsThePlayerAndTheKeyboard)
{
    show(makeVideo("three.mp4", "320x180", 3));
    CapturedVideoDisplay* view = display();
    ASSERT_TRUE(waitUntil([&] { return view->isInitialized() && view->player()->duration() > 0; }, 20000));
    QSlider* seek = view->seekBar();
    const qint64 length = view->player()->duration();
    EXPECT_EQ(seek->maximum(), length);
    EXPECT_EQ(view->durationLabel()->text(), "0:03");
    EXPECT_EQ(seek->accessibleDescription(), "0:00 / 0:03");

    seek->setFocus();
    QTest::keyClick(seek, Qt::Key_End);
    EXPECT_EQ(seek->value(), length);
    EXPECT_TRUE(waitUntil([&] { return view->player()->position() >= length - 200; }));
    QTest::keyClick(seek, Qt::Key_Home);
    EXPECT_EQ(seek->value(), 0);
    EXPECT_TRUE(waitUntil([&] { return view->player()->position() < 200; }));
    QTest::keyClick(seek, Qt::Key_Right);
    EXPECT_EQ(seek->value(), seek->singleStep());
    EXPECT_TRUE(waitUntil([&] { return std::abs(view->player()->position() - seek->singleStep()) < 200; }));
    QTest::keyClick(seek, Qt::Key_Left);
    EXPECT_EQ(seek->value(), 0);

    // Dragged half way, the player follows and the time says so.
    const QPoint start = seek->rect().center() - QPoint(seek->width() / 2 - 4, 0);
    QTest::mousePress(seek, Qt::LeftButton, {}, start);
    QTest::mouseMove(seek, seek->rect().center());
    QTest::mouseRelease(seek, Qt::LeftButton, {}, seek->rect().center());
    EXPECT_NEAR(seek->value(), length / 2, length / 5);
    EXPECT_TRUE(waitUntil([&] { return std::abs(view->player()->position() - length / 2) < length / 4; }));
    EXPECT_EQ(view->positionLabel()->text(), "0:01");

    // Space plays and pauses from the bar.
    QTest::keyClick(seek, Qt::Key_Space);
    EXPECT_TRUE(view->isPlaying());
    EXPECT_TRUE(waitUntil([&] { return view->player()->playbackState() == QMediaPlayer::PlayingState; }));
    EXPECT_EQ(view->controlButton()->accessibleName(), "Pause");
    QTest::keyClick(seek, Qt::Key_Space);
    EXPECT_FALSE(view->isPlaying());
    EXPECT_EQ(view->controlButton()->accessibleName(), "Play");
}

TEST_F(Player, AtTheEndItOffersPlayAgainAndPlaysFromTheStart)
{
    show(makeVideo("short.mp4", "320x180"));
    CapturedVideoDisplay* view = display();
    ASSERT_TRUE(waitUntil([&] { return view->isInitialized(); }, 20000));
    QAbstractButton* button = view->controlButton();
    button->click();
    EXPECT_TRUE(view->isPlaying());
    ASSERT_TRUE(waitUntil([&] { return !view->isPlaying(); }, 20000)) << "it plays to the end";
    EXPECT_EQ(button->accessibleName(), "Play");
    EXPECT_EQ(view->seekBar()->value(), view->seekBar()->maximum());
    EXPECT_EQ(view->positionLabel()->text(), "0:01");

    QList<qint64> positions;
    QObject::connect(view->player(), &QMediaPlayer::positionChanged, view, [&](qint64 ms) { positions << ms; });
    button->click();
    EXPECT_TRUE(view->isPlaying());
    EXPECT_TRUE(waitUntil([&] { return view->player()->playbackState() == QMediaPlayer::PlayingState; }));
    ASSERT_TRUE(waitUntil([&] { return !positions.isEmpty(); }));
    EXPECT_LT(positions.first(), 500) << "from the start again";
    button->click();
    EXPECT_FALSE(view->isPlaying());
}

TEST_F(Player, ANewRecordingReloadsThePlayer)
{
    show(makeVideo("first.mp4", "320x180"));
    CapturedVideoDisplay* view = display();
    ASSERT_TRUE(waitUntil([&] { return view->isInitialized(); }, 20000));
    view->controlButton()->click();
    const QMediaPlayer* first = view->player();

    const QString square = makeVideo("square.mp4", "200x200");
    show(square);
    EXPECT_EQ(display(), view);
    EXPECT_NE(view->player(), first);
    EXPECT_FALSE(view->isInitialized());
    EXPECT_FALSE(view->isPlaying());
    EXPECT_FALSE(view->controlButton()->isVisible());
    EXPECT_EQ(view->player()->source().toLocalFile(), square);
    ASSERT_TRUE(waitUntil([&] { return view->isInitialized() && !view->currentFrame().isNull(); }, 20000));
    EXPECT_EQ(view->videoRect().size(), QSize(200, 200));

    // The player goes with the view.
    state().recordedVideoPath.reset();
    dashboard().rebuild();
    EXPECT_EQ(display(), nullptr);
}

TEST_F(Player, AFileThatCannotBePlayedKeepsTheSpinner)
{
    LogCapture log;
    show(videoWithBytes(QByteArray(2048, 'v')));
    ASSERT_TRUE(waitUntil([&] { return log.countContaining("Error initializing video: ") > 0; }, 20000));
    EXPECT_FALSE(display()->isInitialized());
    EXPECT_FALSE(display()->controlButton()->isVisible());
}
