#pragma once

#include "channel/value.h"

#include <QLatin1String>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

// What both ends of a method channel agree on: each channel's contract header
// names its methods, argument keys and error codes, and gives the request and
// answer records with their conversion to and from the channel's maps. Only
// the channel clients of the UI module and the host's plug-ins convert; the
// rest of the code works with the records.
namespace kestrum::contracts {

// The code every handler answers with when the arguments are unusable.
inline constexpr QLatin1String kInvalidArguments{"INVALID_ARGUMENTS"};

// Why a map could not be read: the error code and message that the handler
// answers with.
struct Refusal {
    QString code;
    QString message;

    bool operator==(const Refusal&) const = default;
};

// A record read from a map, or why it could not be read.
template <typename T>
class Parsed {
public:
    Parsed(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Parsed(Refusal error) : data_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    // The refusal; empty when the record was read.
    const Refusal& error() const
    {
        static const Refusal none;
        return ok() ? none : std::get<1>(data_);
    }

private:
    std::variant<T, Refusal> data_;
};

// Strict reading of numbers and texts, as the host checks its arguments. A
// value that does not pass counts as missing.

// A number whose value is exactly an unsigned 32-bit integer (1 and 1.0 pass;
// -1, 1.5, 2^32, NaN and text do not).
std::optional<uint32_t> readIdentifier(const channel::Value& value);
// A number exactly representable as a finite double: any finite double, and
// integers that a double holds without rounding. NaN and infinities do not pass.
std::optional<double> readGeometry(const channel::Value& value);

// The same, looked up by key in a map (a missing key gives nullopt).
std::optional<uint32_t> readIdentifier(const channel::ValueMap& map, const QString& key);
std::optional<double> readGeometry(const channel::ValueMap& map, const QString& key);
// The text under key; nullopt when the key is missing or holds anything else.
std::optional<QString> readText(const channel::ValueMap& map, const QString& key);

// An identifier for a map: the number, or null when there is none.
channel::Value optionalIdentifier(const std::optional<int64_t>& id);

}  // namespace kestrum::contracts
