/*
 * Saves the recording on show to a place the user picks, or puts it on the clipboard. saveVideo
 * asks for the folder, runs the dialog it was given, copies the file in the background and then
 * marks the source as saved. Failures do not leave either coroutine as exceptions once the work
 * has begun: saveVideo keeps the text for takeSaveFailure, copyVideo only logs it. Both read the
 * path once at the start, so a newer recording does not change a job under way.
 */
#include "features/dashboard/handlers/dashboard_video_handler.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/services/clipboard_service.h"
#include "core/services/detached_task.h"
#include "core/services/file_path_service.h"
#include "core/services/service_error.h"
#include "features/dashboard/dashboard_state.h"
#include "features/recording/services/background_task.h"
#include "features/recording/services/recording_file_copy.h"
#include "features/recording/services/temporary_recordings.h"

#include <QApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace kestrum::app {

namespace {

void log(const QString& line) { qInfo().noquote() << line; }
void warn(const QString& line) { qWarning().noquote() << line; }

// In the language of the window the user works in (the focused control sits
// below its localization).
QString dialogTitle()
{
    // Getting the key itself back counts as having no translation, and the English title is used.
    const QString title = Localization::of(QApplication::focusWidget()).translate(l10n::saveRecording);
    return title == QLatin1String(l10n::saveRecording) ? QStringLiteral("Save Recording") : title;
}

// The divisors are doubles, so fractions survive: 1572864 bytes give "1.50".
QString mebibytes(qint64 bytes) { return QString::number(bytes / 1024.0 / 1024.0, 'f', 2); }

QCoro::Task<std::optional<QString>> askWithFileDialog(VideoSaveRequest request)
{
    QWidget* over = QApplication::activeWindow();
    // The active window, when there is one, owns the dialog and may delete it during the wait; the
    // QPointer makes that visible afterwards.
    QPointer<QFileDialog> dialog = new QFileDialog(over, request.title,
                                                   QDir(request.initialFolder).filePath(request.suggestedName),
                                                   QStringLiteral("MP4 (*.%1)").arg(request.extension));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(over ? Qt::WindowModal : Qt::ApplicationModal);
    // open() returns at once, unlike exec(), so no nested event loop runs; the coroutine goes on
    // when finished is emitted.
    dialog->open();
    auto answer = qCoro(dialog.data(), &QDialog::finished);
    const int result = co_await answer;
    std::optional<QString> chosen;
    if (dialog) {
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            chosen = dialog->selectedFiles().constFirst();
        // Deleted later because this code may be running inside the dialog's own finished signal.
        dialog->deleteLater();
    }
    co_return chosen;
}

}  // namespace

DashboardVideoHandler::DashboardVideoHandler(DashboardState& state, FilePathService& filePaths,
                                             VideoSaveDialog saveDialog)
    : state_(state), filePaths_(filePaths), saveDialog_(std::move(saveDialog))
{
}

VideoSaveDialog DashboardVideoHandler::fileDialog() { return askWithFileDialog; }

QString DashboardVideoHandler::suggestedFileName(qint64 epochMilliseconds)
{
    return QStringLiteral("recording_%1.mp4").arg(epochMilliseconds);
}

QString DashboardVideoHandler::withMp4Extension(const QString& path)
{
    // "clip.MP4" stays as it is, "clip" becomes "clip.mp4" and "clip.mov" becomes "clip.mov.mp4":
    // another extension is kept, not replaced.
    if (path.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive))
        return path;
    return path + QStringLiteral(".mp4");
}

QCoro::Task<std::optional<QString>> DashboardVideoHandler::saveVideo()
{
    if (!state_.recordedVideoPath)
        co_return std::nullopt;
    const QString source = *state_.recordedVideoPath;
    FilePathService& filePaths = filePaths_;
    // Copied into the frame together with the source path, so the wait for the user does not
    // depend on the members staying the same.
    const VideoSaveDialog dialog = saveDialog_;
    std::optional<QString> saved;
    std::optional<QString> failed;
    // From here on, none can mean a missing source, a cancelled dialog or an error. Only the error
    // leaves a text behind, which is how the caller tells them apart.
    saveFailure_.reset();
    try {
        if (!QFileInfo(source).isFile()) {
            log(QStringLiteral("DashboardVideoHandler: Source video file not found"));
            co_return std::nullopt;
        }
        auto asking = filePaths.getRecordingSavePath();
        const QString folder = co_await asking;
        VideoSaveRequest request;
        request.title = dialogTitle();
        request.suggestedName = suggestedFileName(QDateTime::currentMSecsSinceEpoch());
        request.initialFolder = folder;
        request.extension = QStringLiteral("mp4");
        auto picking = dialog(request);
        const std::optional<QString> chosen = co_await picking;
        if (!chosen || chosen->isEmpty()) {
            log(QStringLiteral("DashboardVideoHandler: Save video dialog was canceled"));
            co_return std::nullopt;
        }
        const QString target = withMp4Extension(*chosen);
        // The dialog asked before replacing a file, so an existing one may go.
        QFuture<QString> copying = runInBackground([source, target] {
            copyRecordingFile(source, target, ExistingTarget::replace);
        });
        const QString failure = co_await copying;
        // An empty text means the copy succeeded. Throwing the other texts sends them through the
        // same catch block as the remaining errors.
        if (!failure.isEmpty())
            throw ServiceError(failure);
        // Only after a successful copy: marked earlier, a recording whose copy failed would count
        // as saved.
        TemporaryRecordings::instance().markSaved(source);
        log(QStringLiteral("DashboardVideoHandler: Video saved to: ") + target);
        saved = target;
    } catch (...) {
        warn(QStringLiteral("DashboardVideoHandler: Error saving video: ") + currentErrorText());
        // The text is taken here because currentErrorText needs the exception that is being
        // handled.
        failed = currentErrorText();
        saved.reset();
    }
    // The handler outlives every save it runs (the dashboard's context holds both).
    saveFailure_ = failed;
    co_return saved;
}

// True means copied, false means there was no file or the copy failed, and none means the file is
// over the limit, so the caller can explain that case separately.
QCoro::Task<std::optional<bool>> DashboardVideoHandler::copyVideo()
{
    if (!state_.recordedVideoPath)
        co_return false;
    const QString path = *state_.recordedVideoPath;
    std::optional<bool> copied = false;
    try {
        const QFileInfo file(path);
        if (!file.isFile()) {
            log(QStringLiteral("DashboardVideoHandler: Video file not found"));
            co_return false;
        }
        const qint64 size = file.size();
        // Exactly 209715200 bytes still pass. One byte more is refused, although the log then
        // shows it rounded as 200.00MB.
        if (size > kCopyLimitBytes) {
            log(QStringLiteral("DashboardVideoHandler: Video file too large (%1MB), exceeds 200MB limit")
                    .arg(mebibytes(size)));
            co_return std::nullopt;
        }
        auto copying = ClipboardService::copyVideoToClipboard(path);
        const bool ok = co_await copying;
        if (ok) {
            log(QStringLiteral("DashboardVideoHandler: Video file copied to clipboard (%1MB)").arg(mebibytes(size)));
            copied = true;
        } else {
            log(QStringLiteral("DashboardVideoHandler: Failed to copy video to clipboard"));
            copied = false;
        }
    } catch (...) {
        warn(QStringLiteral("DashboardVideoHandler: Error copying video file: ") + currentErrorText());
        copied = false;
    }
    co_return copied;
}

}  // namespace kestrum::app
