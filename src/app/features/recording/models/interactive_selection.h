#pragma once

#include "channel/value.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kestrum::app {

// The result of one of the host's interactive picks, read leniently.
struct InteractiveSelection {
    QString type;
    std::optional<int64_t> windowId;
    std::optional<int64_t> displayId;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    QString name;

    // Identifiers: an integer as is, a real truncated, a text parsed as a
    // decimal integer; anything else (or unparsable text) is none.
    // Coordinates: a number as a real, a text parsed as a real (0 when it does
    // not parse), anything else 0. Texts: the value's text form, empty when absent.
    static InteractiveSelection fromMap(const channel::ValueMap& map);

    static std::optional<int64_t> toIdentifier(const channel::Value& value);
    static double toReal(const channel::Value& value);
    static QString toText(const channel::Value& value);

    bool operator==(const InteractiveSelection&) const = default;
};

}  // namespace kestrum::app
