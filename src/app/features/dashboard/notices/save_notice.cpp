/*
 * Builds the notices that follow a screenshot or a save of the shown image. A first line of text
 * goes through a shared step that leaves it a success, or adds the trouble from the save report
 * and turns it into a warning or a failure. When there is a saved path, a second step adds the
 * link to its folder.
 */
#include "features/dashboard/notices/save_notice.h"

#include "core/localization/localization_keys.h"

#include <QFileInfo>

#include <chrono>

namespace kestrum::app {

using namespace std::chrono_literals;
using platform::FileFailure;

namespace {

// Long enough to read a path.
constexpr std::chrono::milliseconds kProblemDuration = 8s;
// Long enough to reach the notice's open-folder button.
constexpr std::chrono::milliseconds kSavedDuration = 6s;

// Names the rejected folder with its reason, or says that no folder was usable when none is named.
// The path that was used instead follows on a second line if the report has one.
QString whereItWent(const SaveReport& report, const TextLookup& text)
{
    QString lines;
    if (!report.unusableFolder.isEmpty())
        lines += text(l10n::saveFolderUnusable) + QStringLiteral(" (") + failureReason(report.folderProblem, text) +
                 QStringLiteral("): ") + report.unusableFolder;
    else
        lines += text(l10n::noSaveFolderUsable);
    if (report.savedPath)
        lines += QLatin1Char('\n') + text(l10n::savedInsteadTo) + QLatin1Char(' ') + *report.savedPath;
    return lines;
}

// Adds what happened to the save to the first line, when anything is worth telling.
Notice withSaveProblems(const QString& first, NoticeKind kind, const std::optional<SaveReport>& report,
                        const TextLookup& text)
{
    // No report, or a save that landed where it was meant to, leaves the first line alone and the
    // duration at its default.
    if (!report || (report->saved() && !report->movedElsewhere()))
        return Notice{first, kind};
    if (!report->saved()) {
        QString lines = first + QLatin1Char('\n') + text(l10n::screenshotSaveFailed) + QStringLiteral(": ") +
                        failureReason(report->failure, text);
        // The folder line is added only when a folder is named; otherwise the helper would add its
        // general "no folder usable" text below a reason already given.
        if (!report->unusableFolder.isEmpty())
            lines += QLatin1Char('\n') + whereItWent(*report, text);
        return Notice{lines, NoticeKind::failure, kProblemDuration};
    }
    return Notice{first + QLatin1Char('\n') + whereItWent(*report, text), NoticeKind::warning, kProblemDuration};
}

// Names a saved file on the notice's last line and offers its folder.
void pointAtSavedFile(Notice& notice, const QString& path, const TextLookup& text)
{
    const QFileInfo saved(path);
    // Success text does not yet say where the file is, so it gains the name and six seconds on
    // screen. A warning already carries its path line and keeps its eight seconds.
    if (notice.kind == NoticeKind::success) {
        notice.text += QLatin1Char('\n') + saved.fileName();
        notice.duration = kSavedDuration;
    }
    notice.link = NoticeLink{text(l10n::openFolder), QUrl::fromLocalFile(saved.absolutePath())};
}

}  // namespace

QString failureReason(FileFailure failure, const TextLookup& text)
{
    switch (failure) {
    case FileFailure::noSpace:
        return text(l10n::reasonDiskFull);
    case FileFailure::notWritable:
        return text(l10n::reasonFolderNotWritable);
    case FileFailure::noFolder:
        return text(l10n::reasonFolderMissing);
    case FileFailure::nameTaken:
        return text(l10n::reasonNameTaken);
    // Both fall through to the general write error below the switch.
    case FileFailure::none:
    case FileFailure::other:
        break;
    }
    return text(l10n::reasonWriteError);
}

Notice screenshotTakenNotice(const std::optional<SaveReport>& autoSave, const TextLookup& text)
{
    Notice notice = withSaveProblems(text(l10n::screenshotCopiedSuccess), NoticeKind::success, autoSave, text);
    if (autoSave && autoSave->savedPath)
        pointAtSavedFile(notice, *autoSave->savedPath, text);
    return notice;
}

Notice screenshotSavedNotice(const std::optional<QString>& path, const std::optional<SaveReport>& report,
                             const TextLookup& text)
{
    if (!path && (!report || report->failure == FileFailure::none))
        return Notice{text(l10n::screenshotSaveFailed), NoticeKind::failure};
    // The check above has returned for a missing report, so the report can be read here.
    if (!path) {
        QString lines = text(l10n::screenshotSaveFailed) + QStringLiteral(": ") + failureReason(report->failure, text);
        return Notice{lines, NoticeKind::failure, kProblemDuration};
    }
    // Says where it went, and offers the folder.
    Notice notice = withSaveProblems(text(l10n::screenshotSavedSuccess), NoticeKind::success, report, text);
    pointAtSavedFile(notice, *path, text);
    return notice;
}

}  // namespace kestrum::app
