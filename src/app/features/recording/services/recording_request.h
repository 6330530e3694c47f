#pragma once

#include <QString>

#include <optional>

namespace kestrum::app {

// How a recording start or stop asked for from outside the main window (the
// command line) ended, told apart so that the caller can report it.
struct RecordingOutcome {
    enum class Status {
        done,
        cancelled,  // nothing was picked
        failed,
    };

    Status status = Status::failed;
    QString message;             // why, when not done
    std::optional<QString> path; // the file a stop left
    QString problem;             // what the file kept lacks (done only)

    static RecordingOutcome done(std::optional<QString> file = std::nullopt)
    {
        return {Status::done, {}, std::move(file), {}};
    }
    static RecordingOutcome cancelled(QString why = QStringLiteral("nothing was picked"))
    {
        return {Status::cancelled, std::move(why), {}, {}};
    }
    static RecordingOutcome failed(QString why) { return {Status::failed, std::move(why), {}, {}}; }
};

}  // namespace kestrum::app
