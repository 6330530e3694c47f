/*
 * Builds the display text of a combination from its modifier flags and key.
 */
#include "platform/hotkeys/key_combination.h"

#include <QKeySequence>
#include <QStringList>

namespace kestrum::platform {

QString KeyCombination::toString() const
{
    QStringList parts;
    // The order is fixed, whatever order the flags were combined in: Shift and Ctrl with Z give
    // "Ctrl+Shift+Z".
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("Super");
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("Ctrl");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("Alt");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("Shift");
    parts << QKeySequence(key).toString(QKeySequence::PortableText);
    return parts.join(QLatin1Char('+'));
}

}  // namespace kestrum::platform
