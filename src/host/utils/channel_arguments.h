#pragma once

#include "channel/value.h"

#include <cstdint>
#include <optional>

namespace kestrum::host {

// Reading numbers out of channel arguments. A value that does not pass counts
// as missing.

// A number whose value is exactly an unsigned 32-bit integer (1 and 1.0 pass;
// -1, 1.5, 2^32, NaN and text do not).
std::optional<uint32_t> readIdentifier(const channel::Value& value);

// A number exactly representable as a finite double: any finite double, and
// integers that a double holds without rounding. NaN and infinities do not pass.
std::optional<double> readGeometry(const channel::Value& value);

// The same, looked up by key in a map (a missing key gives nullopt).
std::optional<uint32_t> readIdentifier(const channel::ValueMap& map, const QString& key);
std::optional<double> readGeometry(const channel::ValueMap& map, const QString& key);

}  // namespace kestrum::host
