/*
 * Converts loosely typed values into an InteractiveSelection without rejecting the map: fromMap
 * passes each entry through the converter for its kind. An unusable identifier becomes nullopt,
 * but an unusable coordinate becomes 0 and looks the same as a real 0.
 */
#include "features/recording/models/interactive_selection.h"

#include <cmath>
#include <limits>

namespace kestrum::app {

using channel::Value;

std::optional<int64_t> InteractiveSelection::toIdentifier(const Value& value)
{
    if (value.isInteger())
        return value.integer();
    if (value.type() == Value::Type::Double) {
        // Truncation goes toward zero: 7.9 gives 7 and -7.9 gives -7.
        const double d = std::trunc(*value.number());
        // Out of range (or not a number at all) has no integer to give.
        if (!std::isfinite(d) || d < static_cast<double>(std::numeric_limits<int64_t>::min())
            || d >= static_cast<double>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        // Casting an out-of-range double is undefined, hence the checks above. The largest int64_t
        // rounds up to 2^63 as a double, one past the range, so the upper test must be >=.
        return static_cast<int64_t>(d);
    }
    if (value.isString()) {
        bool ok = false;
        // " 42 " gives 42; "4.2", an empty text or an overflowing number gives none.
        const qlonglong parsed = value.toString().trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<int64_t>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

double InteractiveSelection::toReal(const Value& value)
{
    if (value.isNumber())
        return *value.number();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

QString InteractiveSelection::toText(const Value& value)
{
    if (value.isNull())
        return {};
    if (value.isString())
        return value.toString();
    return value.debugString();
}

InteractiveSelection InteractiveSelection::fromMap(const channel::ValueMap& map)
{
    InteractiveSelection s;
    s.type = toText(map.value(QStringLiteral("type")));
    s.windowId = toIdentifier(map.value(QStringLiteral("windowId")));
    s.displayId = toIdentifier(map.value(QStringLiteral("displayId")));
    s.x = toReal(map.value(QStringLiteral("x")));
    s.y = toReal(map.value(QStringLiteral("y")));
    s.width = toReal(map.value(QStringLiteral("width")));
    s.height = toReal(map.value(QStringLiteral("height")));
    s.name = toText(map.value(QStringLiteral("name")));
    return s;
}

}  // namespace kestrum::app
