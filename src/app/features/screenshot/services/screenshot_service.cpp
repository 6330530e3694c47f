/*
 * Takes screenshots through the host's capture channel and delivers the image to the clipboard,
 * the screenshot folder, a file picked in the save panel or a path named by the caller. Each
 * capture first sorts the host's answer into cancelled, unavailable, failed or image, and only an
 * image goes on to delivery. The folder save is the common last resort: automatic saves use it
 * directly, and the save panel turns to it when the chosen file cannot be written. What became of
 * a save is kept in lastSave_, which the captures clear at their start so that it never describes
 * an earlier one.
 */
#include "features/screenshot/services/screenshot_service.h"

#include "channel/contracts/screen_capture_contract.h"
#include "core/services/clipboard_service.h"
#include "core/services/detached_task.h"
#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/services/file_path_service.h"
#include "core/services/last_save_folder.h"
#include "core/services/permissions_service.h"
#include "core/services/service_error.h"
#include "features/recording/services/screen_capture_service.h"
#include "platform/log_text.h"
#include "platform/safe_file.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>

namespace kestrum::app {

using channel::MethodResponse;
using channel::Value;
namespace contract = contracts::screen_capture;
namespace method = contracts::screen_capture::method;

namespace {

void log(const QString& line) { qInfo().noquote() << line; }
void warn(const QString& line) { qWarning().noquote() << line; }

// What the area capture answers: the image (none when the answer holds no
// "imageBytes") and whether the user chose save. Wrong types throw.
contract::AreaCapture readAreaAnswer(const Value& answer)
{
    auto area = contract::AreaCapture::fromAnswer(answer);
    if (!area)
        throw ServiceError(area.error().message);
    return std::move(area).value();
}

// The host's answer to a window pick on a desktop that lets no application
// pick a window.
bool isUnavailablePick(const MethodResponse& response)
{
    // The window pick is refused with an error code of its own, so that callers can pass on the
    // host's explanation instead of treating it as a failed capture.
    return response.isError() && response.error().code == contract::error::windowPickUnavailable;
}

// The host's answer to a pick that the user ended without choosing anything.
bool isCancelledPick(const MethodResponse& response)
{
    return response.isError() && response.error().code == contract::error::noSelection;
}

// The answer of a channel call that must succeed; a host error becomes a
// ServiceError with the host's code and message.
const Value& successValue(const MethodResponse& response)
{
    // The callers keep the response in a local variable for as long as they use the returned
    // reference. Cancelled and unavailable picks also arrive as errors, so they have to be sorted
    // out before this call or they would end as exceptions.
    if (!response.isSuccess())
        throw ServiceError(response.describe());
    return response.value();
}

}  // namespace

ScreenshotService::ScreenshotService(FilePathService& filePaths, PermissionsService& permissions,
                                     channel::Messenger& messenger)
    : filePaths_(filePaths),
      permissions_(permissions),
      channel_(QString::fromLatin1(ScreenCaptureService::kChannel), messenger)
{
}

QString ScreenshotService::screenshotFileName(qint64 epochMilliseconds)
{
    // For example, 1700000000000 gives "screenshot_1700000000000.png".
    return QStringLiteral("screenshot_%1.png").arg(epochMilliseconds);
}

QString ScreenshotService::screenshotFileName() { return screenshotFileName(QDateTime::currentMSecsSinceEpoch()); }

QString ScreenshotService::withPngExtension(const QString& path)
{
    // The check ignores case and only ever adds: "a.PNG" stays as it is, while "a.jpg" becomes
    // "a.jpg.png".
    return path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".png");
}

// ---- captures ----

QCoro::Task<Cancellable<QByteArray>> ScreenshotService::captureDisplayInteractivelyAndCopyToClipboard()
{
    return captureInteractively(method::captureInteractiveDisplay, QStringLiteral("display"));
}

QCoro::Task<Cancellable<QByteArray>> ScreenshotService::captureWindowInteractivelyAndCopyToClipboard()
{
    return captureInteractively(method::captureInteractiveWindow, QStringLiteral("window"));
}

QCoro::Task<Cancellable<QByteArray>> ScreenshotService::captureRegionAndCopyToClipboard()
{
    return captureAreaInteractivelyAndCopyToClipboard();
}

// Shared by the display and window captures, whose answer is the bare image bytes. Three results
// can come back: cancelled, an image, or neither, which stands for every kind of failure. The
// strings are taken by value because the coroutine goes on using them after it suspends, when the
// caller's temporaries may be gone.
QCoro::Task<Cancellable<QByteArray>> ScreenshotService::captureInteractively(QString name, QString what)
{
    lastSave_.reset();
    unavailablePick_.reset();
    log(QStringLiteral("ScreenshotService: Starting interactive %1 capture").arg(what));
    try {
        const MethodResponse response = co_await channel_.invoke(name);
        if (isCancelledPick(response)) {
            log(QStringLiteral("ScreenshotService: Interactive %1 capture cancelled").arg(what));
            co_return Cancellable<QByteArray>::cancel();
        }
        if (isUnavailablePick(response)) {
            warn(QStringLiteral("ScreenshotService: No window pick here: ") + response.error().message);
            // The host's reason is kept beside the empty result, which by itself looks the same as
            // a failed capture.
            unavailablePick_ = response.error().message;
            co_return Cancellable<QByteArray>{};
        }
        const Value& answer = successValue(response);
        if (!answer.isBytes()) {
            warn(QStringLiteral("ScreenshotService: Failed to capture interactive %1 screenshot").arg(what));
            co_return Cancellable<QByteArray>{};
        }
        const QByteArray bytes = answer.toBytes();
        log(QStringLiteral("ScreenshotService: Interactive %1 captured successfully").arg(what));
        // The path from deliver is dropped: a failed automatic save still returns the image, and
        // lastSave_ tells about the save. An exception from deliver, however, ends in the handler
        // below and gives the empty result.
        co_await deliver(bytes);
        co_return Cancellable<QByteArray>(bytes);
    } catch (...) {
        warn(QStringLiteral("ScreenshotService: Error in interactive %1 capture: ").arg(what) + currentErrorText());
    }
    co_return Cancellable<QByteArray>{};
}

// Separate from captureInteractively because the area answer is a structure: besides the image it
// says whether the user asked for the save panel.
QCoro::Task<Cancellable<QByteArray>> ScreenshotService::captureAreaInteractivelyAndCopyToClipboard()
{
    lastSave_.reset();
    log(QStringLiteral("ScreenshotService: Starting interactive area capture"));
    try {
        const QString name = method::captureInteractiveArea;
        const MethodResponse response = co_await channel_.invoke(name);
        if (isCancelledPick(response)) {
            log(QStringLiteral("ScreenshotService: Interactive area capture cancelled"));
            co_return Cancellable<QByteArray>::cancel();
        }
        const contract::AreaCapture answer = readAreaAnswer(successValue(response));
        if (!answer.imageBytes) {
            warn(QStringLiteral("ScreenshotService: Failed to capture interactive area screenshot"));
            co_return Cancellable<QByteArray>{};
        }
        const QByteArray bytes = *answer.imageBytes;
        log(QStringLiteral("ScreenshotService: Interactive area captured successfully"));
        if (answer.saveAs) {
            // The user chose save on the area's tool bar: only the save panel, no clipboard, no automatic save.
            log(QStringLiteral("ScreenshotService: Triggering Save As dialog"));
            // The panel's result does not change the answer: the capture returns its image even
            // when the user cancels the panel.
            co_await saveScreenshotWithDialog(bytes);
            co_return Cancellable<QByteArray>(bytes);
        }
        co_await deliver(bytes);
        co_return Cancellable<QByteArray>(bytes);
    } catch (...) {
        warn(QStringLiteral("ScreenshotService: Error in interactive area capture: ") + currentErrorText());
    }
    co_return Cancellable<QByteArray>{};
}

QCoro::Task<std::optional<QString>> ScreenshotService::deliver(QByteArray bytes)
{
    // The clipboard comes first and does not decide anything: copyImageToClipboard turns its
    // failures into false, which is ignored here, so the automatic save still takes place.
    co_await copyImageToClipboard(bytes);
    const bool autoSave = co_await filePaths_.getAutoSaveScreenshotEnabled();
    if (!autoSave)
        co_return std::nullopt;
    const SaveReport report = co_await saveIntoScreenshotFolder(bytes);
    // Set only when an automatic save was tried. With automatic saving off, lastSave_ stays empty,
    // which differs from a report without a path, the sign of a failed save.
    lastSave_ = report;
    if (report.saved())
        log(QStringLiteral("Screenshot saved to: ") + platform::logSafe(*report.savedPath));
    else
        warn(QStringLiteral("ScreenshotService: Failed to save screenshot."));
    co_return report.savedPath;
}

// Runs the same picks as the dashboard captures but reports the ending as a status and a message.
// The outcome starts as failed, so the early returns for an unknown mode or a missing image only
// need to fill in the message.
QCoro::Task<ScreenshotOutcome> ScreenshotService::captureForRequest(ScreenshotRequest request)
{
    lastSave_.reset();
    ScreenshotOutcome outcome;
    QString name;
    QString what;
    if (request.mode == QLatin1String("fullscreen")) {
        name = method::captureInteractiveDisplay;
        what = QStringLiteral("display");
    } else if (request.mode == QLatin1String("window")) {
        name = method::captureInteractiveWindow;
        what = QStringLiteral("window");
    } else if (request.mode == QLatin1String("rectangle")) {
        name = method::captureInteractiveArea;
        what = QStringLiteral("area");
    } else {
        outcome.message = QStringLiteral("unknown capture mode: ") + request.mode;
        co_return outcome;
    }
    log(QStringLiteral("ScreenshotService: Starting interactive %1 capture").arg(what));
    try {
        const MethodResponse response = co_await channel_.invoke(name);
        if (isCancelledPick(response)) {
            log(QStringLiteral("ScreenshotService: Interactive %1 capture cancelled").arg(what));
            outcome.status = ScreenshotOutcome::Status::cancelled;
            outcome.message = response.error().message;
            co_return outcome;
        }
        if (isUnavailablePick(response)) {
            warn(QStringLiteral("ScreenshotService: No window pick here: ") + response.error().message);
            outcome.status = ScreenshotOutcome::Status::unavailable;
            outcome.message = response.error().message;
            co_return outcome;
        }
        const Value& value = successValue(response);
        // Both answer shapes are brought into one structure, so the code below need not know the
        // mode. Display and window picks give bare bytes and fill in only the image; bytes missing
        // there leave it empty and end in the check below.
        contract::AreaCapture answer;
        if (name == method::captureInteractiveArea)
            answer = readAreaAnswer(value);
        else if (value.isBytes())
            answer.imageBytes = value.toBytes();
        if (!answer.imageBytes) {
            warn(QStringLiteral("ScreenshotService: Failed to capture interactive %1 screenshot").arg(what));
            outcome.message = QStringLiteral("no image came back");
            co_return outcome;
        }
        const QByteArray bytes = *answer.imageBytes;
        log(QStringLiteral("ScreenshotService: Interactive %1 captured successfully").arg(what));
        outcome.image = bytes;
        // The capture counts as done before any saving. Only a failed write to the requested path
        // changes that to saveFailed, with the image kept; a cancelled save panel or a failed
        // automatic save leaves done without a savedPath.
        outcome.status = ScreenshotOutcome::Status::done;
        if (request.savePath) {
            // The file goes where it was asked for: no save panel, no automatic
            // save. It is created new: whatever has that name by now (a file,
            // or a link planted there) is left alone and the save fails.
            co_await copyImageToClipboard(bytes);
            const platform::FileWriteResult written = platform::writeNewFile(*request.savePath, bytes);
            if (!written.ok()) {
                warn(QStringLiteral("ScreenshotService: Failed to write file: ") + platform::logSafe(written.message));
                outcome.status = ScreenshotOutcome::Status::saveFailed;
                outcome.message = written.message;
                co_return outcome;
            }
            log(QStringLiteral("Screenshot saved to: ") + platform::logSafe(*request.savePath));
            outcome.savedPath = request.savePath;
        } else if (answer.saveAs) {
            log(QStringLiteral("ScreenshotService: Triggering Save As dialog"));
            outcome.savedPath = (co_await saveScreenshotWithDialog(bytes)).value;
        } else {
            outcome.savedPath = co_await deliver(bytes);
        }
    } catch (...) {
        warn(QStringLiteral("ScreenshotService: Error in interactive %1 capture: ").arg(what) + currentErrorText());
        // The status may already be done when delivery throws, so it is set back and the image
        // dropped, to keep failed meaning that there is no image.
        outcome.status = ScreenshotOutcome::Status::failed;
        outcome.image.reset();
        outcome.message = currentErrorText();
    }
    co_return outcome;
}

// ---- clipboard ----

QCoro::Task<bool> ScreenshotService::copyImageToClipboard(QByteArray bytes)
{
    // Every failure, thrown or reported, is logged and becomes false, so callers can go on to save
    // the image whatever happened here.
    log(QStringLiteral("ScreenshotService: Copying image to clipboard..."));
    try {
        const bool copied = co_await ClipboardService::copyImageToClipboard(bytes);
        if (copied) {
            log(QStringLiteral("ScreenshotService: Image successfully copied to clipboard"));
            co_return true;
        }
        warn(QStringLiteral("ScreenshotService: Failed to copy image to clipboard"));
    } catch (...) {
        warn(QStringLiteral("ScreenshotService: Error copying image to clipboard: ") + currentErrorText());
    }
    co_return false;
}

// ---- saving ----

QCoro::Task<SaveReport> ScreenshotService::saveIntoScreenshotFolder(QByteArray bytes)
{
    // The resolved folder may be a substitute for the user's choice. The report then names the
    // unusable folder and its problem even though the save itself can succeed, so a caller must
    // look at savedPath to learn whether a file was written.
    const SaveFolder folder = co_await filePaths_.resolveScreenshotFolder();
    SaveReport report;
    report.unusableFolder = folder.unusableChoice;
    report.folderProblem = folder.choiceProblem;
    report.inPrivateFallback = folder.isPrivateFallback;
    if (!folder.unusableChoice.isEmpty())
        warn(QStringLiteral("ScreenshotService: Cannot use the screenshot folder ") +
             platform::logSafe(folder.unusableChoice) + QStringLiteral(", saving to ") + platform::logSafe(folder.path));
    if (folder.path.isEmpty()) {
        report.failure = platform::FileFailure::noFolder;
        warn(QStringLiteral("Error saving screenshot: no folder can take it"));
        co_return report;
    }
    // In the private fallback folder the file is readable by its owner only; in an ordinary folder
    // it gets shared access.
    const auto access = folder.isPrivateFallback ? platform::FileAccess::ownerOnly : platform::FileAccess::shared;
    const platform::FileWriteResult written =
        platform::writeNewFileWithFreeName(folder.path, screenshotFileName(), bytes, access);
    if (!written.ok()) {
        report.failure = written.failure;
        warn(QStringLiteral("Error saving screenshot: ") + platform::logSafe(written.message));
        co_return report;
    }
    // The path comes from the write result, not from the suggested name, because the file may have
    // been given another name when that one was taken.
    report.savedPath = written.path;
    co_return report;
}

QCoro::Task<std::optional<QString>> ScreenshotService::saveScreenshotToDefaultFolder(QByteArray bytes)
{
    // Unlike the automatic save and the save panel, this leaves lastSave_ alone; the caller learns
    // only the path, or none on failure.
    const SaveReport report = co_await saveIntoScreenshotFolder(bytes);
    co_return report.savedPath;
}

QCoro::Task<Cancellable<QString>> ScreenshotService::saveScreenshotWithDialog(QByteArray bytes)
{
    // A failure outside the write itself ends in the screenshot folder, after the handler below.
    lastSave_.reset();
    // C++ allows no co_await inside a catch handler, so the handler only stores the error text and
    // the folder save waits until after it.
    QString failure;
    try {
        // Where the panel last saved a screenshot, else the screenshot folder.
        std::optional<QString> startIn = lastSaveFolder(SavedKind::screenshot);
        if (!startIn) {
            auto folder = filePaths_.getScreenshotSavePath();
            startIn = co_await folder;
        }
        // In the language of the window the user works in; without one the
        // host's own texts.
        const Localization texts = Localization::of(QApplication::focusWidget());
        // A translation equal to its key counts as missing and becomes an empty string, so that a
        // raw key is not shown as a title or button label.
        const auto tr = [&](const char* key) {
            const QString text = texts.translate(key);
            return text == QLatin1String(key) ? QString() : text;
        };
        contracts::permissions::SaveFileRequest request{screenshotFileName(), startIn};
        request.title = tr(l10n::saveScreenshot);
        request.acceptLabel = tr(l10n::save);
        request.filterName = tr(l10n::pngImage);
        auto asking = permissions_.saveFileDialog(request);
        const Cancellable<QString> chosen = co_await asking;
        // Cancelling is the user's decision, so nothing is written, not even to the screenshot
        // folder, and lastSave_ stays empty from the reset above.
        if (chosen.cancelled) {
            log(QStringLiteral("ScreenshotService: Save screenshot dialog was canceled"));
            co_return Cancellable<QString>::cancel();
        }
        if (!chosen)
            co_return Cancellable<QString>{};
        // The save panel has already asked before replacing an existing file;
        // what is replaced is that name, never what a link there points to.
        const QString path = withPngExtension(*chosen);
        const platform::FileWriteResult written = platform::replaceFile(path, bytes);
        if (written.ok()) {
            // Report and remembered folder are set only after the write succeeded, so a folder
            // that could not take the file is not offered first next time.
            lastSave_ = SaveReport();
            lastSave_->savedPath = path;
            rememberSaveFolder(SavedKind::screenshot, path);
            log(QStringLiteral("Screenshot saved to: ") + platform::logSafe(path));
            co_return Cancellable<QString>(path);
        }
        warn(QStringLiteral("ScreenshotService: Failed to write file: ") + platform::logSafe(written.message));
        SaveReport instead = co_await saveIntoScreenshotFolder(bytes);
        // The report is rewritten to name the folder picked in the panel and why the write there
        // failed, in place of anything noted about the screenshot folder. For a pick of
        // "/a/b/shot.png" that folder is "/a/b", while savedPath still tells where the image
        // really went.
        instead.unusableFolder = QFileInfo(path).absolutePath();
        instead.folderProblem = written.failure;
        lastSave_ = instead;
        if (instead.saved())
            log(QStringLiteral("ScreenshotService: Saved to default folder instead: ") +
                platform::logSafe(*instead.savedPath));
        // Holds the substitute path, not the chosen one, and is empty when the second write failed
        // too.
        co_return Cancellable<QString>(instead.savedPath);
    } catch (...) {
        failure = currentErrorText();
    }
    warn(QStringLiteral("ScreenshotService: Error saving screenshot with dialog: ") + failure);
    const SaveReport fallback = co_await saveIntoScreenshotFolder(bytes);
    // Stored before the result is checked, so that lastSave_ also gives the reason when this last
    // attempt fails.
    lastSave_ = fallback;
    if (fallback.saved()) {
        log(QStringLiteral("ScreenshotService: Saved to default folder as fallback: ") +
            platform::logSafe(*fallback.savedPath));
        co_return Cancellable<QString>(fallback.savedPath);
    }
    warn(QStringLiteral("ScreenshotService: Fallback save also failed"));
    co_return Cancellable<QString>{};
}

}  // namespace kestrum::app
