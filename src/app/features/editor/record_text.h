#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

// The text forms that the annotation records are printed with (for logs and
// test failures): numbers in their shortest exact form, points as
// "Point(x, y)", colours as "Color(#aarrggbb)", lists in brackets and an
// absent value as "null".
namespace kestrum::app::record_text {

QString number(double value);
QString number(int value);
QString boolean(bool value);
QString point(QPointF value);
QString color(const QColor& value);
inline QString string(const QString& value) { return value; }

template <typename T, typename Form>
QString list(const QList<T>& items, Form form)
{
    QStringList parts;
    parts.reserve(items.size());
    for (const T& item : items)
        parts.append(form(item));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

template <typename T, typename Form>
QString optional(const std::optional<T>& value, Form form)
{
    return value ? form(*value) : QStringLiteral("null");
}

}  // namespace kestrum::app::record_text
