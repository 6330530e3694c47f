/*
 * Holds the readers that the contract records share for channel values. Numbers go through strict
 * readers that give nullopt rather than round, wrap or clamp, and the versions taking a map look
 * the key up and pass the value on to them.
 */
#include "channel/contracts/contract.h"

#include <cmath>

namespace kestrum::contracts {

std::optional<uint32_t> readIdentifier(const channel::Value& value)
{
    // A double holds 4294967295 exactly, so neither the cast below nor the comparison with d
    // rounds.
    constexpr double kMax = 4294967295.0;
    if (const auto i = value.integer()) {
        if (*i < 0 || *i > static_cast<int64_t>(kMax))
            return std::nullopt;
        return static_cast<uint32_t>(*i);
    }
    if (value.type() == channel::Value::Type::Double) {
        const double d = *value.number();
        // The range test must come before the cast, because converting a double outside uint32_t's
        // range is undefined.
        if (!std::isfinite(d) || d != std::trunc(d) || d < 0 || d > kMax)
            return std::nullopt;
        return static_cast<uint32_t>(d);
    }
    return std::nullopt;
}

std::optional<double> readGeometry(const channel::Value& value)
{
    if (const auto i = value.integer()) {
        // 2^53 + 1 (9007199254740993) becomes 9007199254740992 here, so the comparison below
        // refuses it, while 2^53 passes.
        const double d = static_cast<double>(*i);
        // 2^63 is the one rounding result that no int64 can be compared with.
        if (d >= 9223372036854775808.0 || static_cast<int64_t>(d) != *i)
            return std::nullopt;
        return d;
    }
    if (value.type() == channel::Value::Type::Double) {
        const double d = *value.number();
        if (!std::isfinite(d))
            return std::nullopt;
        return d;
    }
    return std::nullopt;
}

std::optional<uint32_t> readIdentifier(const channel::ValueMap& map, const QString& key)
{
    const channel::Value* v = map.find(key);
    return v ? readIdentifier(*v) : std::nullopt;
}

std::optional<double> readGeometry(const channel::ValueMap& map, const QString& key)
{
    const channel::Value* v = map.find(key);
    return v ? readGeometry(*v) : std::nullopt;
}

std::optional<QString> readText(const channel::ValueMap& map, const QString& key)
{
    const channel::Value* v = map.find(key);
    if (!v || !v->isString())
        return std::nullopt;
    return v->toString();
}

channel::Value optionalIdentifier(const std::optional<int64_t>& id)
{
    // Presence decides, not the value: an identifier of 0 still travels as 0.
    return id ? channel::Value(*id) : channel::Value();
}

}  // namespace kestrum::contracts
