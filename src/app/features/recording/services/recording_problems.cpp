/*
 * Turns a recording's recorded losses into one line of user text, the lost target first and the
 * missing sounds after it, each worded by the caller's translate function.
 */
#include "features/recording/services/recording_problems.h"

#include "core/localization/localization_keys.h"

#include <QStringList>

namespace kestrum::app {

QString RecordingProblems::describe(const std::function<QString(const char* key)>& translate) const
{
    QStringList sentences;
    if (lost) {
        switch (*lost) {
        case Lost::windowClosed: sentences << translate(l10n::recordingWindowClosed); break;
        case Lost::displayGone: sentences << translate(l10n::recordingDisplayGone); break;
        case Lost::streamEnded: sentences << translate(l10n::recordingStreamEnded); break;
        }
    }
    if (missingSystemSound)
        sentences << translate(l10n::recordingWithoutSystemSound);
    if (missingMicrophone)
        sentences << translate(l10n::recordingWithoutMicrophone);
    // With nothing wrong the list is empty and so is the result; a single sentence gets no extra
    // space.
    return sentences.join(QLatin1Char(' '));
}

}  // namespace kestrum::app
