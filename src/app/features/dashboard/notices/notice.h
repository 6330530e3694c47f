#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrum::app {

// info has no colour of its own (countdowns, progress); the others are the
// green, red and orange notices.
enum class NoticeKind { info, success, failure, warning };

// Something a notice offers to open with the desktop's default program (the
// folder a file was saved into).
struct NoticeLink {
    QString label;
    QUrl target;

    bool operator==(const NoticeLink&) const = default;
};

// Something a notice offers to do in the application itself (switch to
// another mode). Notices are told apart by the label.
struct NoticeAction {
    QString label;
    std::function<void()> run;  // on the GUI thread, when pressed

    bool operator==(const NoticeAction& other) const { return label == other.label; }
};

// A short message at the bottom of the window, usually one to three lines.
struct Notice {
    static constexpr std::chrono::milliseconds kStandardDuration{4000};

    QString text;
    NoticeKind kind = NoticeKind::info;
    std::chrono::milliseconds duration = kStandardDuration;
    bool showsSpinner = false;
    std::optional<NoticeLink> link;
    std::optional<NoticeAction> action;  // shown instead of the link when there is no link

    bool operator==(const Notice&) const = default;
};

}  // namespace kestrum::app
