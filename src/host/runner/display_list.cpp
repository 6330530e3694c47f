/*
 * Formats the screens as tab-separated lines in list order, with no newline after the last and an
 * empty text for no screens.
 */
#include "host/runner/display_list.h"

#include "host/runner/command_line.h"

#include <QStringList>

namespace kestrum::host {

QString displayListText(const platform::ScreenList& screens)
{
    QStringList lines;
    for (const platform::Screen& screen : screens) {
        // Converted to Qt's global coordinates, then rounded to whole numbers, since regionText
        // takes a QRect.
        const QRectF frame = screens.toQtGlobal(screen.topLeftFrame);
        const QRect logical(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height()));
        lines.append(QStringList{screen.name, regionText(logical), QString::number(screen.scaleFactor),
                                 QStringLiteral("%1x%2").arg(screen.nativeGeometry.width()).arg(
                                     screen.nativeGeometry.height())}
                         .join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace kestrum::host
