/*
 * Puts a recording's problems into one line of text that ends with the file's path, even when
 * neither failure is set.
 */
#include "features/recording/services/recording_problem.h"

#include <QStringList>

namespace kestrum::app {

QString RecordingProblem::describe() const
{
    QStringList parts;
    // One arg call fills both places, so a "%2" inside the failure text is not replaced.
    if (writeFailure)
        parts << QStringLiteral("the recording stopped because its file could not be written (%1); %2 s of it are kept")
                     .arg(*writeFailure, QString::number(keptSeconds, 'f', 1));
    if (saveFailure)
        parts << QStringLiteral("the recording could not be saved to %1 (%2)").arg(folder, *saveFailure);
    parts << QStringLiteral("it is in ") + path;
    return parts.join(QStringLiteral("; "));
}

}  // namespace kestrum::app
