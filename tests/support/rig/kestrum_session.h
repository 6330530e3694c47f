#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace kestrum::test {

// A line the program wrote to its standard error, with the time it wrote it
// (seconds since the program started; negative when the line carries none).
struct LogLine {
    double at = -1;
    QString text;
};

// One run of the kestrum binary. Its standard output and error are collected
// as they come (and echoed to the test's own error output); the error output
// is also read as log lines.
class KestrumProcess {
public:
    KestrumProcess(const QString& binary, const QStringList& arguments, const QProcessEnvironment& environment,
                   const QString& workingDirectory);
    ~KestrumProcess();
    KestrumProcess(const KestrumProcess&) = delete;
    KestrumProcess& operator=(const KestrumProcess&) = delete;

    // Its process id, also once it has exited.
    qint64 processId() const { return pid_; }
    QProcess::ProcessState state() const { return process_.state(); }
    bool running() const { return state() != QProcess::NotRunning; }
    // Waits until it has exited; false when it did not in time.
    bool waitFinished(int timeoutMs = 30000);
    // Its exit code once it exited normally, else -1.
    int exitCode() const;
    // Asks it to end (SIGTERM) and waits; kills it when it does not.
    void stop();

    // Everything written so far.
    QByteArray standardOutput();
    QByteArray standardError();

    // The log lines so far, or since the last forgetLog().
    std::vector<LogLine> log();
    bool logged(const QString& text);
    // The first line (since the last forgetLog()) that contains text, once it is written.
    std::optional<LogLine> waitForLine(const QString& text, int timeoutMs = 30000);
    // The first capture of the pattern's first group in the log so far.
    QString captured(const QString& pattern);
    // Later waits look only at the lines written from now on.
    void forgetLog();

private:
    void readOutput();

    QProcess process_;
    qint64 pid_ = 0;
    QByteArray output_;
    QByteArray errors_;
    QByteArray pending_;
    std::vector<LogLine> log_;
    size_t firstLine_ = 0;
};

// One user's session for the kestrum binary: a HOME, configuration, data,
// cache and runtime folder of its own, with English, the light theme and the
// capture tab preset in its preferences. Whatever Kestrum is still running in
// it at the end is ended.
class KestrumSession {
public:
    explicit KestrumSession(QString binary = {});
    ~KestrumSession();
    KestrumSession(const KestrumSession&) = delete;
    KestrumSession& operator=(const KestrumSession&) = delete;

    const QString& binary() const { return binary_; }
    QString home() const { return home_.path(); }
    QProcessEnvironment environment() const;
    // Leaves a variable of the test's own environment out of the runs started
    // from now on.
    void withoutVariable(const QString& name) { removed_.append(name); }
    // Sets a variable for the runs started from now on, over the session's own.
    void setVariable(const QString& name, const QString& value) { set_.insert(name, value); }

    // The private folder of recordings in progress (TMPDIR is the session's own).
    QString recordingTempFolder() const;

    // The stored preferences, read and written as Kestrum keeps them.
    QString preferencesFile() const;
    void setPreference(const QString& key, const QVariant& value);
    QVariant preference(const QString& key) const;

    // Starts kestrum with the arguments and leaves it running.
    KestrumProcess& start(const QStringList& arguments = {});
    // Every process started, the first first.
    const std::vector<std::unique_ptr<KestrumProcess>>& processes() const { return processes_; }

    // The process that holds the instance lock, or 0.
    qint64 instancePid() const;
    QString lockFile() const;
    QString socketFile() const;

private:
    QString binary_;
    QTemporaryDir home_;
    std::vector<std::unique_ptr<KestrumProcess>> processes_;
    QStringList removed_;
    QProcessEnvironment set_;
};

}  // namespace kestrum::test
