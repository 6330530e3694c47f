/*
 * Drives the dashboard's screenshot handlers from start to finish against scripted fake hosts for
 * capture, clipboard and permissions. A typical test scripts the hosts' answers, sets the capture
 * mode or preferences, runs one handler to its end with runTask, and then checks the recorded host
 * calls, the files on disk, the log lines, the notice and the image on show. Table-driven tests
 * repeat this for several cases within one fixture, so each round has to put shared state back
 * before it runs. Files land under the test home or in temporary folders.
 */
#include "support/log_capture.h"
#include "flow_fixture.h"

#include "core/services/preference_keys.h"
#include "features/dashboard/widgets/captured_image_display.h"
#include "features/dashboard/widgets/content_area.h"
#include "features/dashboard/widgets/screen_recording_permission_dialog.h"
#include "features/screenshot/services/screenshot_service.h"
#include "support/small_disk.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

using namespace kestrum;
using namespace kestrum::app;
using channel::MethodCall;
using channel::MethodResult;
using channel::Value;
using channel::ValueMap;
using test::LogCapture;
using test::runTask;

namespace {

// The two pictures differ in size and colour, so comparing bytes tells a fresh capture from an
// image that was already on show.
const QByteArray kShot = test::pngOf({40, 30}, Qt::darkCyan);
const QByteArray kEarlierShot = test::pngOf({10, 10}, Qt::yellow);

// The area capture answers with a map, while the display and window captures answer with the bare
// bytes. Without a saveAs value the key is left out altogether instead of being sent as false.
Value areaAnswer(const QByteArray& bytes, std::optional<bool> saveAs)
{
    ValueMap map{{QStringLiteral("imageBytes"), bytes}};
    if (saveAs)
        map.insert(QStringLiteral("saveAs"), *saveAs);
    return map;
}

QString defaultScreenshotFolder() { return test::TestHome::path() + QStringLiteral("/Downloads/Kestrum"); }

// A folder that does not exist gives an empty list, so the tests can use this both for "nothing
// was saved" and for finding the one new file, whose name depends on the time.
QStringList screenshotsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("screenshot_*.png")}, QDir::Files);
}

// A file that is missing or cannot be opened gives an empty array, so a comparison with picture
// bytes fails like any other mismatch.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the permission dialog as soon as it shows (also from inside the
// event loop that waits for the flow).
void answerPermissionDialog(bool openSettings, bool* shown)
{
    // The application owns the timer, because it must outlive this call and fire later, while the
    // flow is waiting. The shown pointer is copied into the slot, so its target must stay alive
    // until the dialog has been answered.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<ScreenRecordingPermissionDialog*>(w);
            // A dialog that exists but is not on screen yet is passed over; the next tick, 10 ms
            // later, looks again.
            if (!dialog || !dialog->isVisible())
                continue;
            *shown = true;
            // deleteLater puts the deletion off until control is back in the event loop, so the
            // slot can still finish the click. Ordering it before the click marks the timer as
            // done whatever the click sets off.
            timer->deleteLater();
            (openSettings ? dialog->openSettingsButton() : dialog->cancelButton())->click();
            // The click may close or destroy widgets, so the remaining pointers in the list are
            // not touched any more.
            return;
        }
    });
    timer->start(10);
}

class ScreenshotFlow : public test::FlowFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the hosts scripted here belong to it. The default
        // answers describe captures that succeed, so a test overrides just the answer it is about.
        FlowFixture::SetUp();
        capture.reply(QStringLiteral("captureInteractiveDisplay"), kShot);
        capture.reply(QStringLiteral("captureInteractiveWindow"), kShot);
        capture.reply(QStringLiteral("captureInteractiveArea"), areaAnswer(kShot, false));
        start();
    }
    // Puts a picture on show without running a capture. The rebuild is what brings the changed
    // state into the widgets, where shownImage() reads it.
    void showImage(const QByteArray& image)
    {
        state().capturedImage = image;
        dashboard().rebuild();
    }
    QByteArray shownImage()
    {
        // There may be no image view at all; an empty array then stands for "nothing shown".
        CapturedImageDisplay* view = dashboard().contentArea()->imageView();
        return view ? view->imageData() : QByteArray();
    }
    // Reads the bytes sent with the latest copy request, whether or not the host accepted it.
    // Check the call count as well where it matters that a copy was made.
    QByteArray lastCopied() const
    {
        return clipboard.lastArguments(QStringLiteral("copyImageToClipboard")).map().value("imageBytes").toBytes();
    }
    // Forgets recorded calls and notices between table rows. The shown image, the edited image and
    // the preferences are left as they are, so a loop that depends on them resets them itself. The
    // capture mode test also relies on the scripted answers from SetUp surviving this.
    void clearRecords()
    {
        capture.clear();
        clipboard.clear();
        permissions.host.clear();
        app->noticeBar()->removeAll();
    }
};

// Tests compare whole notices with these, so a changed text or kind fails, and so does an extra
// line such as a folder warning.
const Notice kCopied{QStringLiteral("Screenshot copied to clipboard"), NoticeKind::success};
const Notice kFailed{QStringLiteral("Screenshot failed"), NoticeKind::failure};

}  // namespace

TEST_F(ScreenshotFlow, TheCaptureModePicksTheHostsCapture)
{
    struct Case {
        const char* mode;
        const char* method;  // none: nothing is captured
    };
    // The mode "freeform" has no capture method: the handler must report a failure without asking
    // the host for anything.
    const Case cases[] = {
        {"fullscreen", "captureInteractiveDisplay"},
        {"window", "captureInteractiveWindow"},
        {"rectangle", "captureInteractiveArea"},
        {"freeform", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Successful rows yield the same kShot, so without this reset a row that captured nothing
        // would still find the picture left by the row before it.
        state().capturedImage.reset();
        dashboard().rebuild();
        clearRecords();
        state().captureMode = QString::fromLatin1(c.mode);

        runTask(dashboard()._handleScreenshot());

        if (!c.method) {
            EXPECT_TRUE(capture.calls().empty());
            EXPECT_EQ(clipboard.count("copyImageToClipboard"), 0);
            EXPECT_EQ(notice(), kFailed);
            EXPECT_FALSE(state().capturedImage);
            continue;
        }
        // An assertion that ends the test, because front() on an empty list would be undefined
        // behaviour.
        ASSERT_EQ(capture.calls().size(), 1u);
        EXPECT_EQ(capture.calls().front().method, c.method);
        EXPECT_TRUE(capture.calls().front().arguments.isNull());
        EXPECT_EQ(clipboard.count("copyImageToClipboard"), 1);
        EXPECT_EQ(lastCopied(), kShot);
        EXPECT_EQ(state().capturedImage, kShot);
        EXPECT_EQ(shownImage(), kShot);
        EXPECT_EQ(notice(), kCopied);
    }
}

TEST_F(ScreenshotFlow, ACancelledOrBrokenPickKeepsTheImageShown)
{
    struct Case {
        const char* mode;
        std::function<void(test::FakeHost&)> host;
        const char* logged;
        bool cancelled = false;  // the user's choice: no notice at all
    };
    // The host's error code decides the outcome. NO_SELECTION counts as the user's choice and
    // stays silent, while another code, a null reply, a map without imageBytes and imageBytes of
    // the wrong type all give the failure notice. The two "window" rows script the same method,
    // the later answer replacing the earlier one.
    const Case cases[] = {
        {"rectangle", [](test::FakeHost& h) { h.fail("captureInteractiveArea", "NO_SELECTION", "No area selected"); },
         "ScreenshotService: Interactive area capture cancelled", true},
        {"fullscreen",
         [](test::FakeHost& h) { h.fail("captureInteractiveDisplay", "NO_SELECTION", "No display selected"); },
         "ScreenshotService: Interactive display capture cancelled", true},
        {"window", [](test::FakeHost& h) { h.fail("captureInteractiveWindow", "CAPTURE_ERROR", "Window not found"); },
         "ScreenshotService: Error in interactive window capture: CAPTURE_ERROR: Window not found"},
        {"window", [](test::FakeHost& h) { h.reply("captureInteractiveWindow", nullptr); },
         "ScreenshotService: Failed to capture interactive window screenshot"},
        {"rectangle", [](test::FakeHost& h) { h.reply("captureInteractiveArea", ValueMap{}); },
         "ScreenshotService: Failed to capture interactive area screenshot"},
        {"rectangle", [](test::FakeHost& h) { h.reply("captureInteractiveArea", ValueMap{{"imageBytes", "text"}}); },
         "ScreenshotService: Error in interactive area capture: imageBytes is not a byte array: text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        // Starts from a picture other than kShot, so the checks below can tell "left alone" from
        // both "cleared" and "replaced".
        showImage(kEarlierShot);
        clearRecords();
        c.host(capture);
        state().captureMode = QString::fromLatin1(c.mode);
        // A new log for each row, so that a line written in an earlier round cannot satisfy this
        // one.
        LogCapture log;

        runTask(dashboard()._handleScreenshot());

        EXPECT_TRUE(log.contains(c.logged)) << log.lines().join('\n').toStdString();
        if (c.cancelled)
            EXPECT_FALSE(notice()) << notice()->text.toStdString();
        else
            EXPECT_EQ(notice(), kFailed);
        EXPECT_EQ(state().capturedImage, kEarlierShot);
        EXPECT_EQ(shownImage(), kEarlierShot);
        EXPECT_EQ(clipboard.count("copyImageToClipboard"), 0);
    }
}

TEST_F(ScreenshotFlow, ADesktopWithoutWindowPicksOffersTheAreaInstead)
{
    const QString reason = QStringLiteral("This desktop does not let applications pick a window: its screen casts "
                                          "offer no windows");
    struct Case {
        const char* name;
        bool fromCommandLine;
    };
    // Both ways into the flow must lead to the same notice; the command also gets an outcome to
    // report back.
    for (const Case& c : {Case{"the capture button", false}, Case{"a command", true}}) {
        SCOPED_TRACE(c.name);
        showImage(kEarlierShot);
        clearRecords();
        capture.fail("captureInteractiveWindow", "WINDOW_PICK_UNAVAILABLE", reason);
        state().captureMode = QStringLiteral("window");

        if (c.fromCommandLine) {
            const QString file = QDir(test::TestHome::path()).filePath(QStringLiteral("never.png"));
            // The outcome carries the host's full reason, while the notice checked below has just
            // the part before the colon. The file named in the request must not appear, as there
            // is no picture to write.
            const ScreenshotOutcome outcome =
                runTask(dashboard()._handleRequestedScreenshot(ScreenshotRequest{QStringLiteral("window"), file}));
            EXPECT_EQ(outcome.status, ScreenshotOutcome::Status::unavailable);
            EXPECT_EQ(outcome.message, reason);
            EXPECT_FALSE(QFile::exists(file));
        } else {
            runTask(dashboard()._handleScreenshot());
        }

        ASSERT_TRUE(notice());
        EXPECT_EQ(notice()->text, "This desktop does not let applications pick a window");
        EXPECT_EQ(notice()->kind, NoticeKind::warning);
        ASSERT_TRUE(notice()->action);
        EXPECT_EQ(notice()->action->label, "Area");
        EXPECT_EQ(state().capturedImage, kEarlierShot);
        EXPECT_EQ(clipboard.count("copyImageToClipboard"), 0);

        // The notice's button switches to the area mode.
        QPushButton* button = app->noticeBar()->linkButton();
        // isVisibleTo asks whether the button would show if the notice bar did, so the check does
        // not depend on a window really being on screen.
        ASSERT_TRUE(button->isVisibleTo(app->noticeBar()));
        EXPECT_EQ(button->text(), "Area");
        button->click();
        EXPECT_EQ(state().captureMode, "rectangle");
    }
}

TEST_F(ScreenshotFlow, WithoutScreenRecordingAccessTheUserIsAskedFirst)
{
    struct Case {
        const char* name;
        bool openSettings;
        bool grantedOnRequest;
        int requests;
        bool captured;
    };
    // The requests column counts calls to requestScreenRecordingPermission. Cancelling makes none;
    // opening the settings makes one, and a capture follows only if access was granted by it.
    const Case cases[] = {
        {"cancel", false, false, 0, false},
        {"open settings, still refused", true, false, 1, false},
        {"open settings, then granted", true, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state().capturedImage.reset();
        dashboard().rebuild();
        clearRecords();
        bool granted = false;
        // The request handler answers without a value, so its result shows up in the next
        // permission check. In the last row the check says false, the request sets granted to
        // true, and from then on the check says true. Both handlers hold references to locals of
        // this round and are replaced in the next.
        permissions.host.handle("checkScreenRecordingPermission",
                                [&](const MethodCall&, MethodResult result) { result.success(granted); });
        permissions.host.handle("requestScreenRecordingPermission", [&](const MethodCall&, MethodResult result) {
            granted = c.grantedOnRequest;
            result.success();
        });
        bool dialogShown = false;
        // Has to be armed before the flow starts: runTask does not return until the flow is over,
        // and the flow waits for the dialog.
        answerPermissionDialog(c.openSettings, &dialogShown);

        // Goes through the action button's handler, which is where the permission question is
        // expected, instead of calling the screenshot handler directly.
        runTask(dashboard()._handleActionButton());

        EXPECT_TRUE(dialogShown);
        EXPECT_EQ(permissions.host.count("requestScreenRecordingPermission"), c.requests);
        EXPECT_EQ(capture.calls().size(), c.captured ? 1u : 0u);
        EXPECT_EQ(state().capturedImage.has_value(), c.captured);
        // A refusal is not reported as a failed screenshot: both rows without access end with no
        // notice.
        if (c.captured)
            EXPECT_EQ(notice(), kCopied);
        else
            EXPECT_FALSE(notice()) << notice()->text.toStdString();
    }
}

TEST_F(ScreenshotFlow, AutomaticSavingLandsInTheDefaultFolderWhenNoneIsSet)
{
    QSettings().setValue(prefs::autoSaveScreenshot, true);
    state().captureMode = QStringLiteral("fullscreen");
    LogCapture log;
    // The file name holds a time in milliseconds, so the clock is read on both sides of the run.
    // With 1000 before and 1040 after, screenshot_1025.png is accepted and screenshot_999.png is
    // not.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();

    runTask(dashboard()._handleScreenshot());

    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const QStringList saved = screenshotsIn(defaultScreenshotFolder());
    ASSERT_EQ(saved.size(), 1);
    const QRegularExpressionMatch name = QRegularExpression("^screenshot_(\\d+)\\.png$").match(saved.first());
    ASSERT_TRUE(name.hasMatch()) << saved.first().toStdString();
    EXPECT_GE(name.captured(1).toLongLong(), before);
    EXPECT_LE(name.captured(1).toLongLong(), after);
    const QString path = defaultScreenshotFolder() + '/' + saved.first();
    EXPECT_EQ(contentsOf(path), kShot);
    EXPECT_TRUE(log.contains("Screenshot saved to: " + path));
    // Saving comes on top of copying and does not replace it.
    EXPECT_EQ(lastCopied(), kShot);
}

TEST_F(ScreenshotFlow, SaveOnTheAreaToolBarOpensThePanelAndNeitherCopiesNorAutoSaves)
{
    // Automatic saving is switched on to show that a saveAs answer of true takes precedence over
    // it.
    QSettings().setValue(prefs::autoSaveScreenshot, true);
    QTemporaryDir chosen;
    // The panel returns a path without an ending; the picture is expected in picked.png, with the
    // ending added.
    permissions.host.reply("saveFile", chosen.filePath("picked"));
    capture.reply("captureInteractiveArea", areaAnswer(kShot, true));
    state().captureMode = QStringLiteral("rectangle");

    runTask(dashboard()._handleScreenshot());

    ASSERT_EQ(permissions.host.count("saveFile"), 1);
    const ValueMap asked = permissions.host.lastArguments("saveFile").map();
    EXPECT_TRUE(QRegularExpression("^screenshot_\\d+\\.png$").match(asked.value("fileName").toString()).hasMatch());
    EXPECT_EQ(asked.value("initialDirectory").toString(), defaultScreenshotFolder());
    EXPECT_EQ(contentsOf(chosen.filePath("picked.png")), kShot);
    EXPECT_EQ(clipboard.count("copyImageToClipboard"), 0);
    EXPECT_TRUE(screenshotsIn(defaultScreenshotFolder()).isEmpty());
    // Shown with the usual notice all the same.
    EXPECT_EQ(shownImage(), kShot);
    EXPECT_EQ(notice(), kCopied);
}

TEST_F(ScreenshotFlow, SavingTheShownImageWithThePanel)
{
    QTemporaryDir dir;
    const QString unwritable = QStringLiteral("/nonexistent-kestrum-folder/shot.png");
    const QByteArray edited = test::pngOf({40, 30}, Qt::magenta);
    struct Case {
        const char* name;
        std::function<void(test::FakeHost&)> panel;
        bool annotated;
        // No value means that nothing is saved. Unless the row is marked as cancelled, the failure
        // notice is then expected.
        std::optional<QString> expected;  // empty text: a new file in the screenshot folder
        const char* logged;
        bool cancelled = false;  // no notice at all
    };
    // Builds the panel's answer for a chosen path. The path is captured by value, so the stored
    // function stays valid after the argument is gone.
    const auto choose = [](QString path) {
        return [path](test::FakeHost& h) { h.reply("saveFile", path); };
    };
    // An ending of .png is accepted in any case, so b.PNG stays as it is, while d.png.txt becomes
    // d.png.txt.png because only the last ending counts. A path that cannot be written and an
    // answer of the wrong type (42) both fall back to the default folder, but an error from the
    // host saves nothing.
    const Case cases[] = {
        {"png kept", choose(dir.filePath("a.png")), false, dir.filePath("a.png"), "Screenshot saved to: "},
        {"any case", choose(dir.filePath("b.PNG")), true, dir.filePath("b.PNG"), "Screenshot saved to: "},
        {"appended", choose(dir.filePath("c")), false, dir.filePath("c.png"), "Screenshot saved to: "},
        {"other ending", choose(dir.filePath("d.png.txt")), false, dir.filePath("d.png.txt.png"), nullptr},
        {"cancelled", [](test::FakeHost& h) { h.reply("saveFile", nullptr); }, false, std::nullopt,
         "ScreenshotService: Save screenshot dialog was canceled", true},
        {"unwritable", choose(unwritable), true, QString(), "ScreenshotService: Saved to default folder instead: "},
        {"no panel", [](test::FakeHost& h) { h.fail("saveFile", "BROKEN", "no panel"); }, false, std::nullopt,
         nullptr},
        {"panel missing", [](test::FakeHost& h) { h.reply("saveFile", 42); }, true, QString(),
         "ScreenshotService: Saved to default folder as fallback: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows that fall back expect exactly one file in this folder, so files from earlier rows
        // have to go.
        QDir(defaultScreenshotFolder()).removeRecursively();
        clearRecords();
        c.panel(permissions.host);
        showImage(kShot);
        // Set in every round, also to nothing, so that an annotated picture from one row is not
        // saved in the next.
        state().editedImage = c.annotated ? std::optional(edited) : std::nullopt;
        LogCapture log;

        runTask(dashboard()._handleSaveCapturedImage());

        if (c.logged)
            EXPECT_EQ(log.countContaining(c.logged), 1) << log.lines().join('\n').toStdString();
        const QByteArray wanted = c.annotated ? edited : kShot;
        if (c.cancelled) {
            EXPECT_FALSE(notice()) << notice()->text.toStdString();
            continue;
        }
        if (!c.expected) {
            EXPECT_EQ(notice(), (Notice{"Failed to save screenshot", NoticeKind::failure}));
            continue;
        }
        // A path that was given is used as it stands. An empty one means the name was made up
        // during the save, so the single file in the default folder is looked up.
        QString path = c.expected->isEmpty() ? QString() : *c.expected;
        if (path.isEmpty()) {
            const QStringList saved = screenshotsIn(defaultScreenshotFolder());
            ASSERT_EQ(saved.size(), 1);
            path = defaultScreenshotFolder() + '/' + saved.first();
        }
        EXPECT_EQ(contentsOf(path), wanted);
        const QFileInfo file(path);
        ASSERT_TRUE(notice());
        if (QLatin1String(c.name) == QLatin1String("unwritable")) {
            // Where the picture went instead is part of the notice.
            EXPECT_EQ(notice()->kind, NoticeKind::warning);
            // Compared just up to the start of the file name, because the rest of it depends on
            // the time of the save.
            EXPECT_TRUE(notice()->text.startsWith("Screenshot saved\nThe save folder cannot be used (folder not found): "
                                                  "/nonexistent-kestrum-folder\nSaved instead to: " +
                                                  defaultScreenshotFolder() + "/screenshot_"))
                << notice()->text.toStdString();
        } else {
            // Where it went.
            EXPECT_EQ(notice()->kind, NoticeKind::success);
            EXPECT_EQ(notice()->text, "Screenshot saved\n" + file.fileName());
        }
        // And the way to its folder.
        EXPECT_EQ(notice()->link, (NoticeLink{"Open folder", QUrl::fromLocalFile(file.absolutePath())}));
    }
    EXPECT_FALSE(QFile::exists(unwritable));
}

TEST_F(ScreenshotFlow, CopyPutsTheAnnotatedImageOnTheClipboardWhenThereIsOne)
{
    const QByteArray edited = test::pngOf({40, 30}, Qt::magenta);
    struct Case {
        const char* name;
        std::optional<QByteArray> captured;
        std::optional<QByteArray> annotated;
        bool hostCopies;
        // What the host is asked to copy, not whether it agreed: the refused row still expects one
        // request with kShot. With nothing shown no request is made, yet the failure notice
        // appears all the same.
        std::optional<QByteArray> copied;
    };
    const Case cases[] = {
        {"captured", kShot, std::nullopt, true, kShot},
        {"annotated", kShot, edited, true, edited},
        {"nothing shown", std::nullopt, std::nullopt, true, std::nullopt},
        {"clipboard refuses", kShot, std::nullopt, false, kShot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearRecords();
        if (c.hostCopies)
            clipboard.reply("copyImageToClipboard", true);
        else
            clipboard.fail("copyImageToClipboard", "CLIPBOARD_ERROR", "Failed to copy image to clipboard");
        state().capturedImage = c.captured;
        state().editedImage = c.annotated;
        dashboard().rebuild();

        runTask(dashboard()._handleCopyCapturedImage());

        EXPECT_EQ(clipboard.count("copyImageToClipboard"), c.copied ? 1 : 0);
        if (c.copied)
            EXPECT_EQ(lastCopied(), *c.copied);
        // Success needs both a picture to send and a host that takes it. "clipboard refuses" has
        // the first but not the second, so it expects the failure notice.
        const bool ok = c.copied && c.hostCopies;
        EXPECT_EQ(notice(), ok ? kCopied : (Notice{"Failed to copy image", NoticeKind::failure}));
    }
}

namespace {

// A picture that does not compress: its PNG is larger than a few pages.
QByteArray noisePng(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    // A fixed start value gives the same picture on each run, so the size of its PNG does not vary
    // from one run to the next.
    quint32 state = 12345;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Unsigned arithmetic wraps at 32 bits by definition, which this generator depends on.
            state = state * 1664525u + 1013904223u;
            // Forces the alpha byte to 255, so the noise is in the colours and each pixel is
            // opaque.
            image.setPixel(x, y, state | 0xff000000u);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

TEST_F(ScreenshotFlow, AutomaticSavingNeverWritesThroughALinkAtTheNextName)
{
    QSettings().setValue(prefs::autoSaveScreenshot, true);
    QTemporaryDir shared;
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    QSettings().setValue(prefs::screenshotSavePath, shared.path());
    // Links at every name the next few seconds could give a screenshot.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // One link per millisecond covers 20 seconds from now, and making the links uses up part of
    // that time. The screenshot has to be taken within the rest for its first choice of name to be
    // occupied.
    for (qint64 ms = now; ms < now + 20000; ++ms)
        ASSERT_TRUE(QFile::link(victim, shared.filePath(ScreenshotService::screenshotFileName(ms))));
    state().captureMode = QStringLiteral("window");

    runTask(dashboard()._handleScreenshot());

    EXPECT_EQ(contentsOf(victim), "precious");
    // An occupied name gets a number at the end: if screenshot_5000.png is taken, the file becomes
    // screenshot_5000_1.png. The links themselves have no second underscore and do not match the
    // pattern.
    const QStringList saved = QDir(shared.path()).entryList({"screenshot_*_1.png"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_FALSE(QFileInfo(shared.filePath(saved.first())).isSymLink());
    EXPECT_EQ(contentsOf(shared.filePath(saved.first())), kShot);
    // Moving to another name within the chosen folder is an ordinary success, so no warning is
    // added.
    EXPECT_EQ(notice(), kCopied);
}

TEST_F(ScreenshotFlow, AnUnusableSaveFolderIsToldWithWhereTheFileWent)
{
    QSettings().setValue(prefs::autoSaveScreenshot, true);
    QTemporaryDir dir;
    // Opening for writing creates the empty file, and the temporary QFile closes it again at the
    // end of the statement.
    QFile(dir.filePath("a-file")).open(QIODevice::WriteOnly);
    // The target is never created, so the link exists but leads nowhere.
    QFile::link(dir.filePath("gone"), dir.filePath("dangling"));
    QDir(dir.path()).mkdir("refused");
    // Refusal comes from the fixture's list and not from the folder's mode bits, so the result
    // does not depend on which user runs the tests. This folder does exist, hence its different
    // reason.
    permissions.denied << dir.filePath("refused");
    const struct {
        const char* folder;
        const char* reason;
    } cases[] = {
        {"missing", "folder not found"},
        {"a-file", "folder not found"},
        {"dangling", "folder not found"},
        {"refused", "folder not writable"},
    };
    state().captureMode = QStringLiteral("fullscreen");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Each row falls back to this folder and expects a single file there.
        QDir(defaultScreenshotFolder()).removeRecursively();
        clearRecords();
        QSettings().setValue(prefs::screenshotSavePath, dir.filePath(c.folder));

        runTask(dashboard()._handleScreenshot());

        const QStringList saved = screenshotsIn(defaultScreenshotFolder());
        ASSERT_EQ(saved.size(), 1);
        ASSERT_TRUE(notice());
        EXPECT_EQ(notice()->kind, NoticeKind::warning);
        // The three-argument form of arg() fills the places in one pass, so a percent sign inside
        // a path would not be taken for another place.
        EXPECT_EQ(notice()->text, QStringLiteral("Screenshot copied to clipboard\nThe save folder cannot be used (%1): %2\n"
                                                 "Saved instead to: %3")
                                      .arg(QString::fromLatin1(c.reason), dir.filePath(c.folder), defaultScreenshotFolder() + '/' + saved.first()));
    }
}

TEST_F(ScreenshotFlow, WithoutAnyUsableFolderScreenshotsGoToAPrivateFolder)
{
    QSettings().setValue(prefs::autoSaveScreenshot, true);
    QTemporaryDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Points the temporary folder at one that belongs to this test, so the last resort can be
    // inspected and is removed afterwards.
    qputenv("TMPDIR", temp.path().toUtf8());
    const QString home = test::TestHome::path();
    // These four folders have to be refused together; if one of them stayed usable, the screenshot
    // would go there and the temporary folder would not be tried.
    permissions.denied << home + "/Downloads/Kestrum" << home + "/Documents/Kestrum" << home + "/Pictures/Kestrum"
                       << QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Screenshots";
    state().captureMode = QStringLiteral("fullscreen");

    runTask(dashboard()._handleScreenshot());
    // Put back before the first check, because a failing ASSERT leaves the function at once and
    // later tests would inherit the changed variable.
    qputenv("TMPDIR", oldTemp);

    EXPECT_TRUE(screenshotsIn(temp.path()).isEmpty());  // never the shared folder itself
    // The folder name contains the effective user id, which keeps the folders of different users
    // apart within a shared temporary folder.
    const QString folder = temp.filePath(QStringLiteral("kestrum-%1").arg(::geteuid()));
    const QStringList saved = screenshotsIn(folder);
    ASSERT_EQ(saved.size(), 1);
    // Qt reports the owner's rights under both the Owner and the User flags, so both are listed.
    // The comparison is exact: any right for the group or for others fails it. This corresponds to
    // mode 0700 for the folder, and the next check to 0600 for the file.
    EXPECT_EQ(QFileInfo(folder).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    EXPECT_EQ(QFileInfo(folder + '/' + saved.first()).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->kind, NoticeKind::warning);
    EXPECT_EQ(notice()->text, "Screenshot copied to clipboard\nNo save folder can be used\nSaved instead to: " + folder +
                                  '/' + saved.first());
}

TEST_F(ScreenshotFlow, AFullDiskLeavesNoPartialScreenshotAndSaysSo)
{
    test::SmallDisk disk;
    KESTRUM_REQUIRE_SMALL_DISK(disk);
    const QByteArray big = noisePng(200);
    // Checks the test's own premise: if the noise compressed well, the picture might fit into the
    // space left and the disk would not run full. The raw pixels take 200 x 200 x 4 = 160000
    // bytes.
    ASSERT_GT(big.size(), 64 * 1024);
    capture.reply(QStringLiteral("captureInteractiveDisplay"), big);
    QSettings().setValue(prefs::autoSaveScreenshot, true);
    QSettings().setValue(prefs::screenshotSavePath, disk.path());
    // Done after the other preparations and right before the run, so the space left is what the
    // save will find.
    disk.fill(4096);  // room for the folder check, not for the picture
    state().captureMode = QStringLiteral("fullscreen");
    LogCapture log;

    runTask(dashboard()._handleScreenshot());

    // A write that breaks off halfway must not leave a file behind that looks like a screenshot.
    EXPECT_TRUE(screenshotsIn(disk.path()).isEmpty());
    EXPECT_EQ(log.countContaining("Screenshot saved to"), 0);
    EXPECT_EQ(log.countContaining("ScreenshotService: Failed to save screenshot."), 1);
    // The copy succeeded and the save did not, so one notice tells both. It counts as a failure,
    // and its display time of 8 seconds is part of the comparison.
    EXPECT_EQ(notice(), (Notice{"Screenshot copied to clipboard\nFailed to save screenshot: disk full",
                                NoticeKind::failure, std::chrono::milliseconds(8000)}));
    // A failed save does not take back the capture: the new picture is still put on show.
    EXPECT_EQ(shownImage(), big);
}
