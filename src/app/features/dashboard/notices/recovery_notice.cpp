/*
 * Sums up a recovery report in one warning notice: recovered files first, then those left in
 * place, each group shown by file name after its own translated heading.
 */
#include "features/dashboard/notices/recovery_notice.h"

#include "core/localization/localization_keys.h"

#include <QFileInfo>

#include <chrono>

namespace kestrum::app {

using namespace std::chrono_literals;

namespace {

// Long enough to read a few file names.
constexpr std::chrono::milliseconds kRecoveryDuration = 10s;

QString names(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    return names.join(QStringLiteral(", "));
}

}  // namespace

Notice recoveryNotice(const RecoveryReport& report, const TextLookup& text)
{
    QStringList lines;
    // An empty list adds no line: two recovered files and none kept give the heading and one line
    // such as "a.mp4, b.mp4".
    if (!report.recovered.isEmpty())
        lines << text(l10n::recordingsRecovered) + QLatin1Char('\n') + names(report.recovered);
    if (!report.kept.isEmpty())
        lines << text(l10n::recordingsNotRecovered) + QLatin1Char(' ') + names(report.kept);
    return Notice{lines.join(QLatin1Char('\n')), NoticeKind::warning, kRecoveryDuration};
}

}  // namespace kestrum::app
