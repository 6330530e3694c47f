#pragma once

#include <QString>

#include <chrono>

namespace kestrum::app {

// info has no colour of its own (countdowns, progress); the others are the
// green, red and orange notices.
enum class NoticeKind { info, success, failure, warning };

// A short message at the bottom of the window, one to three lines.
struct Notice {
    static constexpr std::chrono::milliseconds kStandardDuration{4000};

    QString text;
    NoticeKind kind = NoticeKind::info;
    std::chrono::milliseconds duration = kStandardDuration;
    bool showsSpinner = false;

    bool operator==(const Notice&) const = default;
};

}  // namespace kestrum::app
