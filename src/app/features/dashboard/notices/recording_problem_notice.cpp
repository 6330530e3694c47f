/*
 * Turns a recording that ended with trouble into a warning notice whose lines tell what failed
 * and, last, the path where the recording is. The wording comes from the caller's text lookup, and
 * both builders share one helper for the path line.
 */
#include "features/dashboard/notices/recording_problem_notice.h"

#include "core/localization/localization_keys.h"

#include <QDir>
#include <QStringList>

#include <chrono>

namespace kestrum::app {

namespace {

using namespace std::chrono_literals;

// Long enough to read a path.
constexpr auto kProblemDuration = 12s;

QString keptIn(const QString& path, const TextLookup& text)
{
    return text(l10n::recordingKeptIn).replace(QStringLiteral("{path}"), QDir::toNativeSeparators(path));
}

}  // namespace

Notice recordingProblemNotice(const RecordingProblem& problem, const TextLookup& text)
{
    QStringList lines;
    // Both failures can be set at once, which gives two lines before the path. A kept length of
    // 12.34 seconds reads as 12.3.
    if (problem.writeFailure)
        lines << text(l10n::recordingCutShort)
                     .replace(QStringLiteral("{reason}"), *problem.writeFailure)
                     .replace(QStringLiteral("{seconds}"), QString::number(problem.keptSeconds, 'f', 1));
    if (problem.saveFailure)
        lines << text(l10n::recordingNotSaved)
                     .replace(QStringLiteral("{folder}"), QDir::toNativeSeparators(problem.folder))
                     .replace(QStringLiteral("{reason}"), *problem.saveFailure);
    // Added even when neither failure is set, so the notice tells where the recording is in every
    // case.
    lines << keptIn(problem.path, text);
    return Notice{lines.join(QLatin1Char('\n')), NoticeKind::warning, kProblemDuration};
}

Notice recordingSaveFailedNotice(const QString& reason, const QString& path, const TextLookup& text)
{
    const QString first = text(l10n::videoSaveFailed) + QStringLiteral(" (") + reason + QLatin1Char(')');
    return Notice{first + QLatin1Char('\n') + keptIn(path, text), NoticeKind::warning, kProblemDuration};
}

}  // namespace kestrum::app
