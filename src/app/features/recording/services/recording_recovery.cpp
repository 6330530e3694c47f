/*
 * Rescues recordings left behind by earlier runs: it lists them under the private temporary
 * folder, settles on one destination folder, then takes them one at a time through the host's
 * finishing step, a background copy and the removal of the original. A file whose finishing or
 * copy fails goes into the report's kept list and the loop moves on to the next. The list object
 * stays alive for the whole run and is tidied when the work is over.
 */
#include "features/recording/services/recording_recovery.h"

#include "core/services/detached_task.h"
#include "core/services/file_path_service.h"
#include "core/services/recording_temp_folder.h"
#include "features/recording/services/abandoned_recordings.h"
#include "features/recording/services/background_task.h"
#include "features/recording/services/recording_file_copy.h"
#include "features/recording/services/recording_service.h"
#include "features/recording/services/screen_capture_service.h"

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace kestrum::app {

namespace {

// Leaves the file itself untouched; the log and the report both name the path where it still is.
void keep(RecoveryReport& report, const QString& path, const QString& why)
{
    qWarning().noquote() << QStringLiteral("Cannot recover the recording %1 (kept there): %2").arg(path, why);
    report.kept.append(path);
}

}  // namespace

QCoro::Task<RecoveryReport> recoverAbandonedRecordings(ScreenCaptureService& capture, FilePathService& filePaths)
{
    RecoveryReport report;
    QString base;
    try {
        base = privateRecordingFolder();
    } catch (...) {
        // Without the base folder there is nowhere to look, so the caller gets the same empty
        // report as when nothing was found.
        qWarning().noquote() << QStringLiteral("No temporary folder to recover recordings from: ") + currentErrorText();
        co_return report;
    }
    auto abandoned = std::make_shared<AbandonedRecordings>(AbandonedRecordings::findIn(base));
    qInfo().noquote() << QStringLiteral("Recordings left by earlier runs in %1: %2")
                             .arg(base)
                             .arg(abandoned->files().size());
    if (abandoned->files().isEmpty()) {
        abandoned->tidy();
        co_return report;
    }
    QString folder;
    try {
        // The folder chosen for automatic saving serves only while that is on.
        auto askingAutoSave = filePaths.getAutoSaveRecordingEnabled();
        const bool autoSave = co_await askingAutoSave;
        auto asking = autoSave ? filePaths.getRecordingSavePath() : filePaths.getDefaultRecordingSavePath();
        folder = co_await asking;
    } catch (...) {
        // The folder stays empty, which the loop below treats as a failure of each file, so they
        // are all reported as kept.
        qWarning().noquote() << QStringLiteral("No recordings folder to recover into: ") + currentErrorText();
    }
    const QStringList files = abandoned->files();
    for (const QString& path : files) {
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            keep(report, path, QStringLiteral("no recordings folder"));
            continue;
        }
        // Also one finished before (never saved when its process quit) is
        // written again: whatever the host cannot read stays where it is.
        auto finishing = capture.finishRecordingFile(path);
        const std::optional<QString> problem = co_await finishing;
        if (problem) {
            keep(report, path, *problem);
            continue;
        }
        // Named after the moment it was last written, like a recording saved then.
        const QString target = QDir(folder).filePath(RecordingService::recordingFileName(
            QFileInfo(path).lastModified(), 0));
        // The copy may end up under another name than target, so the background task hands the
        // real one back through this shared string. It is read only after the await, when the task
        // is done writing it.
        auto copied = std::make_shared<QString>();
        QFuture<QString> copying = runInBackground([path, target, copied] {
            *copied = copyRecordingFile(path, target, ExistingTarget::nextFreeName);
        });
        const QString failure = co_await copying;
        if (!failure.isEmpty()) {
            keep(report, path, failure);
            continue;
        }
        // Reached only once the copy has reported no failure. If the original cannot be removed
        // the recording still counts as recovered, since the copy exists.
        if (!QFile::remove(path))
            qWarning().noquote() << QStringLiteral("Cannot remove the recovered recording ") + path;
        qInfo().noquote() << QStringLiteral("Recovered the recording %1 to %2").arg(path, *copied);
        report.recovered.append(*copied);
    }
    abandoned->tidy();
    co_return report;
}

}  // namespace kestrum::app
