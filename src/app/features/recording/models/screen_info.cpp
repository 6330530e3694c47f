/*
 * Formats a screen's name and size, cutting fractions off the size: 1512.8 by 982.5 reads
 * "1512x982".
 */
#include "features/recording/models/screen_info.h"

namespace kestrum::app {

QString ScreenInfo::toString() const
{
    QString text = QStringLiteral("%1 (%2x%3)")
                       .arg(name)
                       .arg(static_cast<qlonglong>(width))
                       .arg(static_cast<qlonglong>(height));
    if (isPrimary)
        text += QLatin1String(" - Primary");
    return text;
}

}  // namespace kestrum::app
