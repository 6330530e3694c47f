/*
 * Turns single values into the text pieces that record strings are built from; point uses the
 * number form, so coordinates and plain numbers read alike.
 */
#include "features/editor/record_text.h"

#include <QLocale>

namespace kestrum::app::record_text {

QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString number(int value)
{
    return QString::number(value);
}

QString boolean(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString point(QPointF value)
{
    return QStringLiteral("Point(%1, %2)").arg(number(value.x()), number(value.y()));
}

QString color(const QColor& value)
{
    // HexArgb keeps the alpha: opaque red reads Color(#ffff0000).
    return QStringLiteral("Color(%1)").arg(value.name(QColor::HexArgb));
}

}  // namespace kestrum::app::record_text
